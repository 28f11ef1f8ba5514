#pragma once

// What every stage of the period search shares: the sample buffer type,
// stretches of the region, and the conversions between lags and indices.
// Everything of the search lives in period_stages, apart from the names
// the rest of the program uses (analysis/period.hpp).

#include "analysis/numeric.hpp"
#include "analysis/resample.hpp"
#include "analysis/sums.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

namespace partigen {

namespace period_stages {

using std::numbers::pi;
inline constexpr int32_t reach = interpolation_reach;

// An allocator whose resize leaves new values unwritten: every buffer of
// the search is filled whole right after it is sized, and zeroing it first
// would cost a pass over memory for nothing.
template <class T>
struct unzeroed_allocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = unzeroed_allocator<U>;
  };
  unzeroed_allocator() = default;
  template <class U>
  explicit unzeroed_allocator(const unzeroed_allocator<U>&) {}
  template <class U>
  void construct(U* place) {
    ::new (static_cast<void*>(place)) U;
  }
  template <class U, class... Args>
  void construct(U* place, Args&&... args) {
    ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
  }
};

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
