#include "analysis/period_analysis.hpp"

#include "analysis/resample.hpp"
#include "analysis/transform_length.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace {

// Groups averaged at most: beyond this the noise falls slowly and the time
// grows.
constexpr int32_t most_groups = 16;

}  // namespace

std::optional<period_points> resample_periods(std::span<const double> samples, double period, int64_t first,
                                              int64_t count) {
  const auto total = static_cast<int64_t>(samples.size());
  if (!(period >= 1.0) || period > max_points || first < 0 || count < 1 || first + count > total) return std::nullopt;
  // Whole periods that fit in the stretch with the interpolation's room on
  // both sides.
  const double room = static_cast<double>(count - 2 * interpolation_reach);
  const auto available = static_cast<int64_t>(std::floor(room / period));
  if (available < 1) return std::nullopt;
  const auto k = static_cast<int32_t>(std::min<int64_t>(available, static_cast<int64_t>(max_points / period)));

  // N: from k * period up, the length within a few percent whose transform
  // costs least; a span within a hair of a whole number of samples whose
  // transform the passes handle is that number, so that a whole-sample
  // period takes the samples as they are.
  const double span = k * period;
  const auto at_least = static_cast<int32_t>(std::ceil(span - 1e-9 * span));
  const bool whole = std::fabs(span - at_least) <= 1e-9 * span;
  const int32_t n = whole && smooth_length_from(at_least) == at_least ? at_least : cheap_length_from(at_least);
  const double spacing = span / n;

  period_points out;
  out.periods = k;
  out.period = period;
  out.points.count = n;
  out.groups = static_cast<int32_t>(std::min<int64_t>(most_groups, available / k));
  // Group g starts offset[g] whole periods after the first, spread evenly
  // over the periods available.
  const int64_t last_offset = available - k;
  out.first = static_cast<double>(first + interpolation_reach);
  out.end = out.first + static_cast<double>(last_offset) * period + span;
  std::vector<double> sum(static_cast<std::size_t>(n), 0.0);
  std::vector<double> values(static_cast<std::size_t>(n));
  for (int32_t g = 0; g < out.groups; ++g) {
    const int64_t offset = out.groups > 1 ? last_offset * g / (out.groups - 1) : 0;
    resample(samples, out.first + static_cast<double>(offset) * period, spacing, values);
    for (std::size_t j = 0; j < values.size(); ++j) sum[j] += values[j];
  }
  for (std::size_t j = 0; j < sum.size(); ++j) out.points.sum[j] = sum[j] / out.groups;
  return out;
}

std::optional<period_points> resample_periods(std::span<const double> samples, const found_period& found) {
  return resample_periods(samples, found.period, found.steady_first, found.steady_count);
}

spectrum harmonic_spectrum(const spectrum& bins, int32_t periods) {
  spectrum s;
  if (periods < 1 || bins.points < 1) return s;
  // Harmonic h is measured while k * h lies below half the points.
  const int32_t last = (bins.points - 1) / 2 / periods;
  s.points = last + 1;
  s.magnitude[0] = bins.magnitude[0];
  for (int32_t h = 1; h <= last; ++h) {
    const double m = bins.magnitude[static_cast<std::size_t>(h) * static_cast<std::size_t>(periods)];
    s.magnitude[static_cast<std::size_t>(h)] = m;
    s.peak = std::max(s.peak, m);
  }
  return s;
}
