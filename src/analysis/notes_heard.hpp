#pragma once

// Whether a tone read by --auto is one note of several, and which.

#include "analysis/notes.hpp"
#include "analysis/tone.hpp"
#include "common/sample_source.hpp"

#include <cstdint>
#include <optional>

namespace partigen {

// Notes side by side within a semitone count as one here (a tremolo or a
// swell splits a note; a note repeated reads the same), and each of the
// notes must hold its pitch (a glide of the voice holds none): only notes
// that --auto could mistake for one another are counted.
struct notes_heard {
  int32_t count = 0;   // the notes in the region, 2 or more
  int32_t read = 0;    // which of them (from 1) holds the periods read; 0 where none was read
  found_note note;     // that note (with those of its pitch beside it)
};

// The notes of samples first..last, where `reading` (a reading of that
// region) leaves room for more than one: where the part it took its
// periods from covers less than half the region, and the region's level
// (an onset after the first, a silence between sounds) or a loud stretch
// that does not repeat at the period read says it may. Those two looks
// cost little; the search for notes, which follows the pitch frame by
// frame, runs only after them. Empty where the region holds one note or
// none.
std::optional<notes_heard> notes_around(const sample_source& samples, double sample_rate, int64_t first, int64_t last,
                                        const tone_reading& reading);

// The same where no tone could be read in the region: whether it holds
// several notes, which --notes reads one by one.
std::optional<notes_heard> notes_unread(const sample_source& samples, double sample_rate, int64_t first, int64_t last);

}  // namespace partigen
