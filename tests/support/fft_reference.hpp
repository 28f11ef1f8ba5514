#pragma once

#include "analysis/fft.hpp"

#include <cstdint>

using namespace partigen;

// A literal transcription of the transform, loop for loop and operation for
// operation, kept as the yardstick for the production transform: the two
// must agree to the last bit, and the benchmarks measure one against the
// other. Same contract as fft().
cplx* reference_fft(cplx* data, cplx* other, int32_t n);
