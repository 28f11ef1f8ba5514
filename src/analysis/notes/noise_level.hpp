#pragma once

// The level of a recording's noise, from its frames: what a note must
// stand above to be heard.

#include "analysis/notes/frame_track.hpp"

#include <span>

namespace partigen {

// One frame as the noise is judged from it: its level in dB (-300 for
// silence), and whether a pitch is heard in it.
struct judged_frame {
  double level_db = -300.0;
  bool has_pitch = false;
};

// The level that the quietest tenth of the frames keeps, where that is not
// silence (a tenth of the frames or more silent), not mostly frames with a
// pitch, and lies `under_notes_db` or more under the median level of the
// frames with one; else -300 (no noise heard). Where notes ring on with no
// pause, or one note fills the recording, the quietest frames are the
// notes' own tails or their breathy attacks, and taking their level for
// the noise would hide the notes.
double noise_level_db(std::span<const judged_frame> frames, double under_notes_db);

}  // namespace partigen
