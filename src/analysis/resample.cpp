#include "analysis/resample.hpp"

#include "analysis/kaiser_window.hpp"
#include "analysis/sums.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

namespace partigen {

namespace {

using std::numbers::pi;
constexpr double kaiser_beta = 10.0;
static_assert(kaiser_beta * kaiser_beta / 4.0 <= bessel_i0_reach);
// Positions between two samples are tabled this finely; a position in
// between blends its two neighbours linearly, which is exact to a few
// parts in a million, inside what the kernel itself gives up near 0.45 of
// the sample rate. 513 rows of 64 weights (256 KB), made in a small
// fraction of a millisecond.
constexpr int32_t phases = interpolation_phases;

const std::vector<double>& weight_table() {
  static const std::vector<double> table = [] {
    std::vector<double> rows(static_cast<std::size_t>(phases + 1) * interpolation_taps);
    std::array<double, 1> top{kaiser_beta * kaiser_beta / 4.0};
    bessel_i0_series(top);
    const double window_scale = 1.0 / top[0];
    std::array<double, interpolation_taps> window;
    for (int32_t p = 0; p <= phases / 2; ++p) {
      const double fraction = static_cast<double>(p) / phases;
      const double sine = std::sin(pi * fraction);
      for (int32_t j = 0; j < interpolation_taps; ++j) {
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
          if (p > 0) sinc = (whole % 2 == 0 ? -sine : sine) / (pi * u);
          w = sinc * window[static_cast<std::size_t>(j)] * window_scale;
        }
        row[j] = w;
        sum += w;
      }
      for (int32_t j = 0; j < interpolation_taps; ++j) row[j] /= sum;
      if (2 * p == phases) continue;  // its own mirror image
      double* mirror = rows.data() + static_cast<std::size_t>(phases - p) * interpolation_taps;
      for (int32_t j = 0; j < interpolation_taps; ++j) mirror[interpolation_taps - 1 - j] = row[j];
    }
    return rows;
  }();
  return table;
}

}  // namespace

void interpolation_weights(double fraction, double* weights) {
  assert(fraction >= 0.0 && fraction < 1.0);
  const std::vector<double>& table = weight_table();
  const double scaled = fraction * phases;
  auto p = static_cast<int32_t>(scaled);
  if (p >= phases) p = phases - 1;
  const double blend = scaled - p;
  const double* low = table.data() + static_cast<std::size_t>(p) * interpolation_taps;
  const double* high = low + interpolation_taps;
  for (int32_t j = 0; j < interpolation_taps; ++j) weights[j] = low[j] + blend * (high[j] - low[j]);
}

namespace {

static_assert(interpolation_taps == 64, "blend_rows takes rows of 64 weights");

// The value at t of the band-limited signal through samples[0 ..), which
// reach samples each side of t hold.
double interpolate_at(const double* samples, double t, const sum_kernels& sums) {
  const double whole = std::floor(t);
  const auto first = static_cast<int64_t>(whole) - interpolation_reach + 1;
  const double scaled = (t - whole) * phases;
  auto p = static_cast<int32_t>(scaled);
  if (p >= phases) p = phases - 1;
  // The two tabled rows around t applied separately and blended: the same
  // as blending the weights first, up to rounding.
  const double* low = weight_table().data() + static_cast<std::size_t>(p) * interpolation_taps;
  return sums.blend_rows(samples + first, low, scaled - p);
}

}  // namespace

double interpolate(std::span<const double> samples, double t) {
  assert(std::floor(t) - interpolation_reach + 1 >= 0 &&
         std::floor(t) + interpolation_reach <= static_cast<double>(samples.size()));
  return interpolate_at(samples.data(), t, sums());
}

void resample(std::span<const double> samples, double start, double step, std::span<double> out) {
  resample(samples, 0, start, step, out);
}

void resample(std::span<const double> samples, int64_t origin, double start, double step, std::span<double> out) {
  assert(out.empty() ||
         (std::floor(start) - interpolation_reach + 1 >= static_cast<double>(origin) &&
          std::floor(start + static_cast<double>(out.size() - 1) * step) + interpolation_reach <=
              static_cast<double>(origin) + static_cast<double>(samples.size())));
  sums().resample_rows(samples.data(), origin, weight_table().data(), phases, start, step,
                       static_cast<int64_t>(out.size()), out.data());
}

}  // namespace partigen
