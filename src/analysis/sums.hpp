#pragma once

#include <cstdint>

// The sum of x[i] * y[i] for i < n, in four interleaved partial sums: the
// additions of one chain wait on each other, four chains keep the
// processor busy. The order is fixed, so the result is the same on every
// run.
inline double dot(const double* x, const double* y, int64_t n) {
  double s0 = 0.0;
  double s1 = 0.0;
  double s2 = 0.0;
  double s3 = 0.0;
  const int64_t blocks = n / 4;
  for (int64_t b = 0; b < blocks; ++b) {
    const double* p = x + 4 * b;
    const double* q = y + 4 * b;
    s0 += p[0] * q[0];
    s1 += p[1] * q[1];
    s2 += p[2] * q[2];
    s3 += p[3] * q[3];
  }
  for (int64_t i = 4 * blocks; i < n; ++i) s0 += x[i] * y[i];
  return (s0 + s1) + (s2 + s3);
}
