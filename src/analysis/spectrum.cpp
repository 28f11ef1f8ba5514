/*
 * Turns the bins of a complex transform into magnitudes and their peak, then reads harmonic levels
 * off them as ratios to that peak through level_for_ratio.
 */
#include "analysis/spectrum.hpp"

#include "analysis/level_scale.hpp"

#include <algorithm>
#include <cmath>

namespace partigen {

double magnitude_of(const cplx& value) { return std::sqrt(value.re * value.re + value.im * value.im); }

spectrum measure_spectrum(const cplx* transform, int32_t n) {
  spectrum s;
  s.points = n;
  // A local, so that the comparisons do not wait on stores to s.peak.
  double peak = 0.0;
  for (int32_t k = 0; k < n; ++k) {
    const double m = magnitude_of(transform[k]);
    s.magnitude[static_cast<std::size_t>(k)] = m;
    if (m > peak) peak = m;
  }
  s.peak = peak;
  return s;
}

// A harmonic at or past s.points passes a ratio of 0 to level_for_ratio, since s.harmonic treats
// it as silent.
int harmonic_level(const spectrum& s, int64_t h) { return level_for_ratio(s.harmonic(h) / s.peak); }

std::vector<int> harmonic_levels(const spectrum& s, int32_t trunc) {
  std::vector<int> levels;
  levels.reserve(static_cast<std::size_t>(std::max(trunc, 0)));
  for (int32_t h = 1; h <= trunc; ++h) levels.push_back(harmonic_level(s, h));
  return levels;
}

}  // namespace partigen
