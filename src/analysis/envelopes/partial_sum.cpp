#include "analysis/envelopes/partial_sum.hpp"

#include "analysis/numeric.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace partigen {

weighted_frame::weighted_frame(const sample_source& samples, int64_t first, int64_t last, double centre,
                               double length) {
  const double half = 0.5 * length;
  const auto from = static_cast<int64_t>(std::floor(centre - half)) + 1;
  const auto to = static_cast<int64_t>(std::ceil(centre + half)) - 1;
  offset_ = static_cast<double>(from) - centre;
  if (to < from) return;
  weighted_.assign(at(to - from + 1), 0.0);
  const int64_t read_from = std::max({from, first, int64_t{0}});
  const int64_t read_to = std::min({to, last, samples.size() - 1});
  if (read_to >= read_from) {
    samples.read(read_from, std::span<double>(weighted_.data() + (read_from - from), at(read_to - read_from + 1)));
  }
  const double turn = 2.0 * std::numbers::pi / length;
  rotation window{std::cos(turn * offset_), std::sin(turn * offset_), std::cos(turn), std::sin(turn)};
  for (double& value : weighted_) {
    const double w = 0.5 + 0.5 * window.cos;
    weight_ += w;
    value *= w;
    window.advance();
  }
}

cplx weighted_frame::partial(double ratio, local_pitch pitch) const {
  if (weighted_.empty() || !(weight_ > 0.0)) return {0.0, 0.0};
  // phase(t) = 2 pi ratio (f t + s t^2 / 2), t from the centre: from one
  // sample to the next it advances by 2 pi ratio (f + s (t + 1/2)), a step
  // that itself turns by 2 pi ratio s each sample.
  const double tau = offset_;
  const double scale = -2.0 * std::numbers::pi * ratio;
  const double phase = scale * (pitch.frequency * tau + 0.5 * pitch.slope * tau * tau);
  const double step = scale * (pitch.frequency + pitch.slope * (tau + 0.5));
  const double step_turn = scale * pitch.slope;
  rotation step_of{std::cos(step), std::sin(step), std::cos(step_turn), std::sin(step_turn)};
  rotation turn{std::cos(phase), std::sin(phase), step_of.cos, step_of.sin};
  double re = 0.0;
  double im = 0.0;
  for (const double value : weighted_) {
    re += value * turn.cos;
    im += value * turn.sin;
    turn.advance();
    step_of.advance();
    turn.step_cos = step_of.cos;
    turn.step_sin = step_of.sin;
  }
  // A sine of amplitude a sums to a/2 of the window's weight.
  return {2.0 * re / weight_, 2.0 * im / weight_};
}

}  // namespace partigen
