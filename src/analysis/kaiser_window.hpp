#pragma once
// The modified Bessel function of the first kind, order 0, that shapes the
// Kaiser window, shared by the resampler's kernel and the period search's
// low-pass filter so that both windows are the same function.

#include <array>
#include <cstddef>
#include <cstdint>

namespace partigen {

// The largest x * x / 4 the series below is summed far enough for: its last
// terms fall below 1e-20 of the sum up to there (x = 10).
inline constexpr double bessel_i0_reach = 25.0;

// I0(x) for every element at once, given y[i] = x * x / 4 <= bessel_i0_reach:
// the power series sum of y^k / (k!)^2, by Horner's rule over 30 terms.
template <std::size_t n>
void bessel_i0_series(std::array<double, n>& y) {
  constexpr int32_t terms = 30;
  static constexpr std::array<double, terms> coefficient = [] {
    std::array<double, terms> c{};
    double v = 1.0;
    for (int32_t k = 0; k < terms; ++k) {
      c[static_cast<std::size_t>(k)] = v;  // 1 / (k!)^2
      v /= static_cast<double>(k + 1) * static_cast<double>(k + 1);
    }
    return c;
  }();
  std::array<double, n> sum;
  sum.fill(coefficient[terms - 1]);
  for (int32_t k = terms - 2; k >= 0; --k)
    for (std::size_t i = 0; i < n; ++i) sum[i] = sum[i] * y[i] + coefficient[static_cast<std::size_t>(k)];
  y = sum;
}

// I0(x) for one x with x * x / 4 <= bessel_i0_reach.
inline double bessel_i0(double x) {
  std::array<double, 1> y{x * x / 4.0};
  bessel_i0_series(y);
  return y[0];
}

}  // namespace partigen
