#pragma once

#include "analysis/complex.hpp"
#include "common/instruction_set.hpp"

#include <cstdint>

namespace partigen {

// The kernels of the transform, compiled once per instruction set from
// fft_kernels.cpp; every set gives the same bits.
struct fft_kernels {
  // One pass: reads `in` as (a, b, k) and writes `out` as (a, j, b), index
  // a + after * b + after * before * k and a + after * j + after * now * b.
  // Output (a, j, b) is Horner's rule over k of the inputs (a, b, k) with
  // the multiplier t = w^(j * after + a), w = (cos, -sin)(twopi / (now *
  // after)), t advanced by one complex multiplication per (j, a) step in
  // that order. `multipliers`, when given, holds those after * now values
  // already, formed by that same recurrence; otherwise the pass forms them
  // itself.
  void (*pass)(const cplx* in, int32_t after, int32_t now, int32_t before, cplx* out, const cplx* multipliers);
};

PARTIGEN_KERNEL_TABLES(fft_kernels);

}  // namespace partigen
