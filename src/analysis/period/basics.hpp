#pragma once

// What every stage of the period search shares: the sample buffer type,
// stretches of the region, and the conversions between lags and indices.
// Everything of the search lives in period_stages, apart from the names
// the rest of the program uses (analysis/period.hpp).

#include "analysis/numeric.hpp"
#include "analysis/resample.hpp"
#include "common/unzeroed_allocator.hpp"
#include "analysis/sums.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

namespace partigen {

namespace period_stages {

using std::numbers::pi;
inline constexpr int32_t reach = interpolation_reach;

// Filled whole right after each is sized, so never zeroed first.
using sample_buffer = std::vector<double, unzeroed_allocator<double>>;

// A part of the region: its first sample, counted from the region's start,
// and how many samples it holds.
struct region_part {
  int64_t first = 0;
  int64_t count = 0;
};

inline int64_t floor_to_int(double v) { return static_cast<int64_t>(std::floor(v)); }
inline int64_t ceil_to_int(double v) { return static_cast<int64_t>(std::ceil(v)); }

inline double normalised(double cross, double energy_a, double energy_b) {
  const double scale = energy_a * energy_b;
  return scale > 0.0 ? cross / std::sqrt(scale) : 0.0;
}

inline double energy(const double* a, int64_t width) { return dot(a, a, width); }

// out[o] = sum over t < width of a[t] * b[t + o], for o < count.
inline void cross_sums(const double* a, const double* b, int64_t width, int32_t count, double* out) {
  sums().cross_sums(a, b, width, count, out);
}

}  // namespace period_stages

}  // namespace partigen
