#pragma once
// The lines of the period heard: what the spectral peaks of a tone say of
// the period the correlation found.

#include "analysis/period/region.hpp"

#include <cstdint>
#include <functional>

namespace partigen {

namespace period_stages {

// What the spectral lines of the tone say of a period found by correlation.
// The lines are the spectral peaks of `part` within 28 dB of the strongest
// (a line 30 dB or more below it is too weak to be heard as a pitch of its
// own); the correlation weighs every part of the tone alike, so aliasing
// (many weak lines between the harmonics, which make the tone repeat only
// after many periods, if ever), rounding to a few bits and a weak
// subharmonic can hold it at a multiple of the period heard.
struct line_verdict {
  // The period heard is the period over `divisor`: the largest number that
  // divides the harmonic number of every line the period holds. 1 where
  // the part is too short to resolve the harmonics.
  int64_t divisor = 1;
  // The frequency of the lowest line, in cycles per sample (0 where not
  // measured: the part is shorter than the period).
  double lowest = 0.0;
  // The frequency of the strongest line, in cycles per sample.
  double strongest = 0.0;
  // The tone's own period lies outside the range: its lines are all
  // harmonics of a period shorter than the shortest looked for, or the
  // period does not hold the strongest line, which lies above the range.
  bool outside_range = false;
  // The period does not hold the strongest line, though that line lies
  // within the range: the partials form no harmonic series (a bell, a
  // mallet instrument), or a pitch that moves smears them off it.
  bool inharmonic = false;
  // Some of the lines the period heard holds are aliases of its harmonics,
  // folded back at half the rate.
  bool folded = false;
};
// A waveform made without regard to the rate folds its harmonics back
// below half the rate; of the first most_folded alone (falling as 1/k at
// the slowest) do aliases come within 28 dB.
inline constexpr int64_t most_folded = 32;

// Whether a period `p` shorter than the one measured could be heard from
// the lines alone through aliasing is confirmed by `repeats(p)`.
line_verdict weigh_lines(const region_signal& x, region_part part, double period, double shortest,
                         const std::function<bool(double)>& repeats);

}  // namespace period_stages

}  // namespace partigen
