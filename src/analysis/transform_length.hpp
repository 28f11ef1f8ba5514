#pragma once

#include "analysis/spectrum.hpp"

#include <cstdint>

namespace partigen {

// The smallest length n >= `at_least` (and at least 1) up to `most` whose
// prime factors are all radices of the transform (fft_radices.hpp, 2..37;
// a larger prime factor costs its square); 0 when there is none up to
// `most`.
int32_t smooth_length_from(int32_t at_least, int32_t most = max_points);

// The multiply-adds of the transform of length n: n times the sum of
// p - 1 over its prime factors p (with repeats); 0 when a factor is not a
// radix of the transform.
int64_t transform_cost(int32_t n);

// Of the lengths from `at_least` (and at least 1) up to 3% above it and up
// to `most`, the one whose transform costs least (the shorter of equals):
// 3915 = 3^3 * 5 * 29 costs three times what 4096 does. The smooth length
// from `at_least` when that stretch holds none; 0 when there is none up to
// `most`.
int32_t cheap_length_from(int32_t at_least, int32_t most = max_points);

}  // namespace partigen
