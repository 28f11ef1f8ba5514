#pragma once

#include "analysis/sums_table.hpp"

#include <cstdint>

namespace partigen {

// The sums compiled for `set`, which must be usable.
inline const sum_kernels& sums_with(instruction_set set) { return kernels_for<sum_kernels>(set); }

// The sums for the widest usable instruction set.
inline const sum_kernels& sums() { return best_kernels<sum_kernels>(); }

inline double dot(const double* x, const double* y, int64_t n) { return sums().dot(x, y, n); }

}  // namespace partigen
