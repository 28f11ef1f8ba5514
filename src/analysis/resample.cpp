#include "analysis/resample.hpp"

#include "analysis/sums.hpp"

#include <array>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <vector>

namespace {

constexpr double pi = 3.141592653589793;
constexpr double kaiser_beta = 10.0;
// Positions between two samples are tabled this finely; a position in
// between blends its two neighbours linearly, which is exact to about 1e-7.
constexpr int32_t phases = 1024;

// The modified Bessel function of the first kind, order 0, by its series.
double bessel_i0(double x) {
  const double q = x * x / 4.0;
  double term = 1.0;
  double sum = 1.0;
  for (int k = 1; term > sum * 1e-17; ++k) {
    term *= q / (static_cast<double>(k) * static_cast<double>(k));
    sum += term;
  }
  return sum;
}

// Row p holds the weights for the fraction p / phases, each row adding up
// to 1.
const std::vector<double>& weight_table() {
  static const std::vector<double> table = [] {
    std::vector<double> rows(static_cast<std::size_t>(phases + 1) * interpolation_taps);
    const double window_scale = 1.0 / bessel_i0(kaiser_beta);
    for (int32_t p = 0; p <= phases; ++p) {
      const double fraction = static_cast<double>(p) / phases;
      double* row = rows.data() + static_cast<std::size_t>(p) * interpolation_taps;
      double sum = 0.0;
      for (int32_t j = 0; j < interpolation_taps; ++j) {
        const double u = static_cast<double>(j - interpolation_reach + 1) - fraction;  // distance from t
        const double edge = u / interpolation_reach;
        double w = 0.0;
        if (std::fabs(edge) < 1.0) {
          // At a whole number of samples the sinc is exactly 0 (or 1 at 0):
          // a computed sin(pi * u) would leave crumbs of about 1e-16.
          double sinc = u == 0.0 ? 1.0 : 0.0;
          if (u != std::round(u)) sinc = std::sin(pi * u) / (pi * u);
          w = sinc * bessel_i0(kaiser_beta * std::sqrt(1.0 - edge * edge)) * window_scale;
        }
        row[j] = w;
        sum += w;
      }
      for (int32_t j = 0; j < interpolation_taps; ++j) row[j] /= sum;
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

double interpolate(std::span<const double> samples, double t) {
  const double whole = std::floor(t);
  const auto first = static_cast<int64_t>(whole) - interpolation_reach + 1;
  assert(first >= 0 && first + interpolation_taps <= static_cast<int64_t>(samples.size()));
  const double scaled = (t - whole) * phases;
  auto p = static_cast<int32_t>(scaled);
  if (p >= phases) p = phases - 1;
  const double blend = scaled - p;
  // The two tabled rows around t applied separately and blended: the same
  // as blending the weights first, up to rounding.
  const double* low = weight_table().data() + static_cast<std::size_t>(p) * interpolation_taps;
  const double* x = samples.data() + first;
  const double below = dot(low, x, interpolation_taps);
  if (blend == 0.0) return below;
  const double above = dot(low + interpolation_taps, x, interpolation_taps);
  return below + blend * (above - below);
}

void resample(std::span<const double> samples, double start, double step, std::span<double> out) {
  for (std::size_t j = 0; j < out.size(); ++j) out[j] = interpolate(samples, start + static_cast<double>(j) * step);
}
