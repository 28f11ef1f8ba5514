#include "analysis/spectral_window.hpp"

#include "analysis/numeric.hpp"

#include <cassert>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace partigen {

namespace {

// take(t, w) for the weight w of samples t and n - 1 - t, t < (n + 1) / 2.
template <class Take>
void blackman_harris_weights(std::size_t n, Take&& take) {
  // The window is symmetric about the middle: each weight serves two
  // samples, and its cosine turns by a fixed step from one to the next.
  const double step = 2.0 * std::numbers::pi / static_cast<double>(n);
  rotation u{std::cos(0.5 * step), std::sin(0.5 * step), std::cos(step), std::sin(step)};
  for (std::size_t t = 0; t < (n + 1) / 2; ++t) {
    // cos 2u and cos 3u from cos u.
    const double cu = u.cos;
    take(t, 0.35875 - 0.48829 * cu + 0.14128 * (2.0 * cu * cu - 1.0) - 0.01168 * (4.0 * cu * cu - 3.0) * cu);
    u.advance();
  }
}

void apply_halves(std::span<double> values, std::size_t t, double w) {
  const std::size_t n = values.size();
  values[t] *= w;
  if (n - 1 - t != t) values[n - 1 - t] *= w;
}

}  // namespace

void apply_blackman_harris(std::span<double> values) {
  if (values.empty()) return;
  blackman_harris_weights(values.size(), [&](std::size_t t, double w) { apply_halves(values, t, w); });
}

blackman_harris_window::blackman_harris_window(std::size_t n) : half_((n + 1) / 2) {
  if (n > 0) blackman_harris_weights(n, [&](std::size_t t, double w) { half_[t] = w; });
}

void blackman_harris_window::apply(std::span<double> values) const {
  assert((values.size() + 1) / 2 == half_.size());
  for (std::size_t t = 0; t < half_.size(); ++t) apply_halves(values, t, half_[t]);
}

}  // namespace partigen
