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

namespace {

// Partials summed side by side, so that the chains of rotations, each
// waiting on its last step, overlap; each lane does exactly what one
// partial alone would, so the sums are the same to the bit.
constexpr std::size_t lanes = 4;
using pair = double __attribute__((vector_size(16)));

}  // namespace

void weighted_frame::partials(std::span<const double> ratios, local_pitch pitch, std::span<cplx> out) const {
  if (weighted_.empty() || !(weight_ > 0.0)) {
    std::fill(out.begin(), out.end(), cplx{0.0, 0.0});
    return;
  }
  for (std::size_t from = 0; from < ratios.size(); from += lanes) {
    const std::size_t count = std::min(lanes, ratios.size() - from);
    // phase(t) = 2 pi ratio (f t + s t^2 / 2), t from the centre: from one
    // sample to the next it advances by 2 pi ratio (f + s (t + 1/2)), a
    // step that itself turns by 2 pi ratio s each sample.
    // Each lane's point (c, s) turns by its step (u, v), which turns by
    // (p, q), as `rotation` does, laid out lane by lane so that the lanes
    // go through the processor's vector registers together.
    double c[lanes];
    double s[lanes];
    double u[lanes];
    double v[lanes];
    double p[lanes];
    double q[lanes];
    double re[lanes] = {};
    double im[lanes] = {};
    const double tau = offset_;
    for (std::size_t k = 0; k < lanes; ++k) {
      const double ratio = k < count ? ratios[from + k] : 0.0;
      const double scale = -2.0 * std::numbers::pi * ratio;
      const double phase = scale * (pitch.frequency * tau + 0.5 * pitch.slope * tau * tau);
      const double step = scale * (pitch.frequency + pitch.slope * (tau + 0.5));
      const double step_turn = scale * pitch.slope;
      c[k] = std::cos(phase);
      s[k] = std::sin(phase);
      u[k] = std::cos(step);
      v[k] = std::sin(step);
      p[k] = std::cos(step_turn);
      q[k] = std::sin(step_turn);
    }
    // Two lanes to a vector of two doubles: each lane's operations are
    // those of the scalar code, in the same order.
    pair vc[2] = {{c[0], c[1]}, {c[2], c[3]}};
    pair vs[2] = {{s[0], s[1]}, {s[2], s[3]}};
    pair vu[2] = {{u[0], u[1]}, {u[2], u[3]}};
    pair vv[2] = {{v[0], v[1]}, {v[2], v[3]}};
    const pair vp[2] = {{p[0], p[1]}, {p[2], p[3]}};
    const pair vq[2] = {{q[0], q[1]}, {q[2], q[3]}};
    pair vre[2] = {{0.0, 0.0}, {0.0, 0.0}};
    pair vim[2] = {{0.0, 0.0}, {0.0, 0.0}};
    // One or two partials take one vector, not two.
    const auto sum = [&]<int vectors>() {
      for (const double value : weighted_) {
        const pair x = {value, value};
        for (int k = 0; k < vectors; ++k) {
          vre[k] += x * vc[k];
          vim[k] += x * vs[k];
          const pair next_c = vc[k] * vu[k] - vs[k] * vv[k];
          vs[k] = vc[k] * vv[k] + vs[k] * vu[k];
          vc[k] = next_c;
          const pair next_u = vu[k] * vp[k] - vv[k] * vq[k];
          vv[k] = vu[k] * vq[k] + vv[k] * vp[k];
          vu[k] = next_u;
        }
      }
    };
    if (count > 2) {
      sum.template operator()<2>();
    } else {
      sum.template operator()<1>();
    }
    for (std::size_t k = 0; k < lanes; ++k) {
      re[k] = vre[k / 2][k % 2];
      im[k] = vim[k / 2][k % 2];
    }
    // A sine of amplitude a sums to a/2 of the window's weight.
    for (std::size_t k = 0; k < count; ++k) out[from + k] = {2.0 * re[k] / weight_, 2.0 * im[k] / weight_};
  }
}

cplx weighted_frame::partial(double ratio, local_pitch pitch) const {
  cplx out{0.0, 0.0};
  partials(std::span<const double>(&ratio, 1), pitch, std::span<cplx>(&out, 1));
  return out;
}

}  // namespace partigen
