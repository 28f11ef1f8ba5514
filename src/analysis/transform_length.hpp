#pragma once

#include "analysis/spectrum.hpp"

#include <cstdint>

// The smallest length n >= `at_least` (and at least 1) up to `most` whose
// prime factors are all at most 37, the primes the transform has passes
// for (a larger prime factor costs its square); 0 when there is none up to
// `most`.
int32_t smooth_length_from(int32_t at_least, int32_t most = max_points);
