#pragma once

#include "analysis/fft.hpp"

#include <cstdint>
#include <vector>

namespace partigen {

// Capacity of the analysis: at most this many points are transformed.
inline constexpr int32_t max_points = 4096;

// Magnitudes of the bins of one transform, and the largest of them.
struct spectrum {
  // Entry k: bin k, for k < points. On the heap, as the points are.
  std::vector<double> magnitude = std::vector<double>(max_points, 0.0);
  int32_t points = 0;
  double peak = 0.0;  // largest magnitude, bin 0 included; 0.0 when all are 0

  // Harmonics at or beyond the number of points were never measured and
  // count as silent.
  double harmonic(int64_t h) const {
    return h >= 0 && h < points ? magnitude[static_cast<std::size_t>(h)] : 0.0;
  }
};

// The plain Euclidean magnitude: not squared, not divided by the length.
double magnitude_of(const cplx& value);

// Magnitudes of transform bins 0..n-1 and their peak; n is 1..max_points.
spectrum measure_spectrum(const cplx* transform, int32_t n);

// The level of harmonic h on the 0..127 scale.
int harmonic_level(const spectrum& s, int64_t h);

// The levels of harmonics 1..trunc (entry h - 1 is harmonic h; none when
// trunc < 1), computed once per run and given to every output that shows
// them: the table, the JSON report, the ka1 patch and the picture.
std::vector<int> harmonic_levels(const spectrum& s, int32_t trunc);

}  // namespace partigen
