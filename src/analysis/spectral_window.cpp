#include "analysis/spectral_window.hpp"

#include <cmath>
#include <cstddef>
#include <numbers>

namespace partigen {

void apply_blackman_harris(std::span<double> values) {
  const std::size_t n = values.size();
  if (n == 0) return;
  // The window is symmetric about the middle: each weight serves two
  // samples, and its cosine turns by a fixed step from one to the next.
  const double step = 2.0 * std::numbers::pi / static_cast<double>(n);
  const double step_cos = std::cos(step);
  const double step_sin = std::sin(step);
  double u_cos = std::cos(0.5 * step);
  double u_sin = std::sin(0.5 * step);
  for (std::size_t t = 0; t < (n + 1) / 2; ++t) {
    // cos 2u and cos 3u from cos u.
    const double cu = u_cos;
    const double w = 0.35875 - 0.48829 * cu + 0.14128 * (2.0 * cu * cu - 1.0) - 0.01168 * (4.0 * cu * cu - 3.0) * cu;
    values[t] *= w;
    if (n - 1 - t != t) values[n - 1 - t] *= w;
    const double next = u_cos * step_cos - u_sin * step_sin;
    u_sin = u_cos * step_sin + u_sin * step_cos;
    u_cos = next;
  }
}

}  // namespace partigen
