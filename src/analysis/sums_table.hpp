#pragma once

#include "common/instruction_set.hpp"

#include <cstdint>

namespace partigen {

// Sums of products for the period search and the interpolation between
// samples, compiled once per instruction set from sums_kernels.cpp. Each
// sum is formed in eight interleaved partial sums in a fixed order (see
// there), so the result is the same on every run and with every
// instruction set; the chains keep the processor busy where one running
// sum would make each addition wait for the one before.
struct sum_kernels {
  // The sum of x[i] * y[i] for i < n.
  double (*dot)(const double* x, const double* y, int64_t n);
  // dot(x, a, n) and dot(x, b, n), reading x once.
  void (*dot_two)(const double* x, const double* a, const double* b, int64_t n, double* xa, double* xb);
  // With rows low[0 .. 64) and high = low + 64: below = dot(x, low, 64)
  // and above = dot(x, high, 64); below + blend * (above - below), which
  // for finite values is below itself when blend is 0.
  double (*blend_rows)(const double* x, const double* low, double blend);
  // The sum of x[i] for i < n.
  double (*sum)(const double* x, int64_t n);
  // The chains of sum() carried over pieces of a long series: chains[j] +=
  // x[8 * b + j] for each whole block b < blocks, in order. Pieces of whole
  // blocks, then the rest into chain 0 and the chains added up as sum()
  // does, give sum() of the whole series to the bit.
  void (*add_to_chains)(const double* x, int64_t blocks, double* chains);
  // The sum of (x[i] - centre)^2 for i < n.
  double (*squares_about)(const double* x, int64_t n, double centre);
  // out[j] = blend_rows(x + floor(t) - origin - 31, table + 64 * p, f) for
  // j < count, t = start + j * step, (t - floor(t)) * phases = p + f with p
  // whole (at most phases - 1) and 0 <= f: the values between samples
  // from a table of `phases` rows of 64 weights (and one more row), for
  // samples of which x[0] is sample `origin`.
  void (*resample_rows)(const double* x, int64_t origin, const double* table, int32_t phases, double start,
                        double step, int64_t count, double* out);
  // out[o] = dot(a, b + o, width) for o < count.
  void (*cross_sums)(const double* a, const double* b, int64_t width, int32_t count, double* out);
};

PARTIGEN_KERNEL_TABLES(sum_kernels);

}  // namespace partigen
