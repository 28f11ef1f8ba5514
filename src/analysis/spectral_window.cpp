#include "analysis/spectral_window.hpp"

#include "analysis/numeric.hpp"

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
  rotation u{std::cos(0.5 * step), std::sin(0.5 * step), std::cos(step), std::sin(step)};
  for (std::size_t t = 0; t < (n + 1) / 2; ++t) {
    // cos 2u and cos 3u from cos u.
    const double cu = u.cos;
    const double w = 0.35875 - 0.48829 * cu + 0.14128 * (2.0 * cu * cu - 1.0) - 0.01168 * (4.0 * cu * cu - 3.0) * cu;
    values[t] *= w;
    if (n - 1 - t != t) values[n - 1 - t] *= w;
    u.advance();
  }
}

}  // namespace partigen
