#include "analysis/harmonic_fit.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace partigen {

namespace {

double finite_or_zero(double value) { return std::isfinite(value) ? value : 0.0; }

// Samples near the largest double would overflow the sums below: they are
// taken at this scale, and the fit scaled back at the end.
constexpr double sum_scale = 1e150;

}  // namespace

fitted_period fit_harmonics(std::span<const double> period, std::span<const double> magnitudes) {
  fitted_period fit;
  const std::size_t n = period.size();
  if (n == 0) return fit;
  double mean = 0;
  for (const double sample : period) {
    fit.input.push_back(std::clamp(finite_or_zero(sample), -1e300, 1e300));
    mean += fit.input.back() / static_cast<double>(n);
  }
  for (double& sample : fit.input) sample -= mean;
  fit.harmonics.assign(n, 0.0);
  double largest = 0;
  for (const double magnitude : magnitudes) largest = std::max(largest, std::fabs(finite_or_zero(magnitude)));
  if (largest == 0) return fit;
  // One turn in n steps, looked up instead of computed per term.
  std::vector<double> cosine(n);
  std::vector<double> sine(n);
  for (std::size_t j = 0; j < n; ++j) {
    const double angle = 2 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(n);
    cosine[j] = std::cos(angle);
    sine[j] = std::sin(angle);
  }
  for (std::size_t h = 1; h <= magnitudes.size() && 2 * h < n; ++h) {
    const double magnitude = std::fabs(finite_or_zero(magnitudes[h - 1])) / largest;
    if (magnitude == 0) continue;
    double re = 0, im = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t j = (h * i) % n;
      re += fit.input[i] / sum_scale * cosine[j];
      im -= fit.input[i] / sum_scale * sine[j];
    }
    const double size = std::hypot(re, im);
    if (size == 0) continue;
    // The period's own phase at h: cos(2 pi h i / n + phase), its cosine
    // and sine taken from the bin.
    const double c = re / size;
    const double s = im / size;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t j = (h * i) % n;
      fit.harmonics[i] += magnitude * (c * cosine[j] - s * sine[j]);
    }
  }
  double cross = 0, own = 0;
  for (std::size_t i = 0; i < n; ++i) {
    cross += fit.input[i] / sum_scale * fit.harmonics[i];
    own += fit.harmonics[i] * fit.harmonics[i];
  }
  const double scale = own > 0 ? std::max(0.0, cross / own) * sum_scale : 0.0;
  for (double& value : fit.harmonics) value *= scale;
  return fit;
}

}  // namespace partigen
