#pragma once
// A pitch that holds: the ends of the steady part that do not repeat after
// one period left out, and the contour over its middle, along which the
// periods are laid where it departs from one steady pitch.

#include "analysis/period/contour.hpp"
#include "analysis/period/refinement.hpp"
#include "analysis/period/region.hpp"

#include <optional>

namespace partigen {

namespace period_stages {

struct held_pitch {
  region_part steady;    // where the analysis takes its periods
  region_part measured;  // where the period was refined and the contour followed
  refined period;
  // Where it could be followed: the contour over the middle of `measured`,
  // or over the whole of it where the pitch moves.
  std::optional<phase_track> track;
};

// The steady part less its ends that do not repeat after `period.period`
// (measured again without them), and the contour: over at most half a
// second in the middle of the part measured, since where the pitch moves,
// it moves there too, and the groups are read by their power, which a
// slower drift does not cancel.
held_pitch hold_pitch(const region_signal& x, region_part steady, region_part measured, refined period,
                      double periodicity, double sample_rate);

}  // namespace period_stages

}  // namespace partigen
