/*
 * Builds each row as a Kaiser-windowed sinc sampled at the taps around one fractional position.
 * Only phases 0 to interpolation_phases / 2 are formed; the rest are mirrored from them, since the
 * kernel is even in the distance u. Each row is divided by its own sum.
 */
#include "analysis/interpolation_rows.hpp"

#include "analysis/kaiser_window.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace partigen {

namespace {

using std::numbers::pi;
constexpr double kaiser_beta = 10.0;
// The window's largest argument, at its centre, must lie within what bessel_i0_series sums far
// enough.
static_assert(kaiser_beta * kaiser_beta / 4.0 <= bessel_i0_reach);
constexpr int32_t phases = interpolation_phases;

}  // namespace

std::vector<double> form_interpolation_rows() {
  std::vector<double> rows(interpolation_row_values);
  std::array<double, 1> top{kaiser_beta * kaiser_beta / 4.0};
  bessel_i0_series(top);
  const double window_scale = 1.0 / top[0];
  std::array<double, interpolation_taps> window;
  for (int32_t p = 0; p <= phases / 2; ++p) {
    const double fraction = static_cast<double>(p) / phases;
    const double sine = std::sin(pi * fraction);
    for (int32_t j = 0; j < interpolation_taps; ++j) {
      // The argument is beta^2/4 times (1 - edge^2), clamped at 0 from interpolation_reach samples
      // off on.
      const double edge = (static_cast<double>(j - interpolation_reach + 1) - fraction) / interpolation_reach;
      window[static_cast<std::size_t>(j)] = kaiser_beta * kaiser_beta / 4.0 * std::max(0.0, 1.0 - edge * edge);
    }
    bessel_i0_series(window);
    double* row = rows.data() + static_cast<std::size_t>(p) * interpolation_taps;
    double sum = 0.0;
    for (int32_t j = 0; j < interpolation_taps; ++j) {
      const int32_t whole = j - interpolation_reach + 1;
      const double u = static_cast<double>(whole) - fraction;  // distance from t
      double w = 0.0;
      if (std::fabs(u) < interpolation_reach) {
        // At a whole number of samples the sinc is exactly 0 (or 1 at 0).
        double sinc = whole == 0 ? 1.0 : 0.0;
        // sin(pi u) with u = whole - fraction equals -(-1)^whole sin(pi fraction), so one sine
        // serves every tap of the row.
        if (p > 0) sinc = (whole % 2 == 0 ? -sine : sine) / (pi * u);
        w = sinc * window[static_cast<std::size_t>(j)] * window_scale;
      }
      row[j] = w;
      sum += w;
    }
    for (int32_t j = 0; j < interpolation_taps; ++j) row[j] /= sum;
    if (2 * p == phases) continue;  // its own mirror image
    double* mirror = rows.data() + static_cast<std::size_t>(phases - p) * interpolation_taps;
    // Row phases - p, at fraction 1 - fraction, is row p read backwards.
    for (int32_t j = 0; j < interpolation_taps; ++j) mirror[interpolation_taps - 1 - j] = row[j];
  }
  return rows;
}

}  // namespace partigen
