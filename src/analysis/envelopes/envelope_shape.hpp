#pragma once

// The envelope of each harmonic from its amplitudes frame by frame.

#include "analysis/envelopes.hpp"

#include <vector>

namespace partigen {

// Harmonic h's envelope (entry h - 1) from `frames`, given the noise
// beside each partial (noise[i][h]: frame i, between partials h and h + 1;
// entry 0 below the first), the note's strongest magnitude, the frames'
// spacing, the time of the first and each frame's window length, in
// seconds. A harmonic counts as
// heard in a frame where it stands twice over the noise on either side of
// it, taken over the five frames around.
std::vector<harmonic_envelope> shape_envelopes(const std::vector<envelope_frame>& frames,
                                               const std::vector<std::vector<double>>& noise, double strongest,
                                               double hop_seconds, double first_time,
                                               const std::vector<double>& windows);

}  // namespace partigen
