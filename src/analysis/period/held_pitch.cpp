#include "analysis/period/held_pitch.hpp"

#include "analysis/period/steady_part.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace partigen {

namespace period_stages {

held_pitch hold_pitch(const region_signal& x, region_part steady, region_part measured, refined period,
                      double periodicity, double sample_rate) {
  held_pitch out{steady, measured, period, std::nullopt};
  const region_part kept = trim_to_period(x, steady, period.period, periodicity, sample_rate);
  if (kept.count != steady.count) {
    out.steady = kept;
    out.measured = refinement_part(kept, sample_rate);
    out.period = refine(x, out.measured, period.period, period.uncertainty);
  }
  // Where the pitch cannot be followed (a tone whose three lowest harmonics
  // are missing, say), the periods lie every period.
  const int64_t followed = std::min<int64_t>(out.measured.count, std::llround(0.5 * sample_rate));
  const region_part middle{out.measured.first + (out.measured.count - followed) / 2, followed};
  out.track = follow_moving_pitch(x, middle, out.period.period, out.period.period, sample_rate);
  if (out.track && moves(*out.track) && middle.count < out.measured.count) {
    // It moves: the periods are laid along its contour over the whole part.
    std::optional<phase_track> over_all =
        follow_moving_pitch(x, out.measured, out.period.period, out.period.period, sample_rate);
    if (over_all) {
      out.track = std::move(over_all);
    } else {
      out.measured = middle;
    }
  }
  return out;
}

}  // namespace period_stages

}  // namespace partigen
