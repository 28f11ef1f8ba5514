#pragma once

#include "analysis/fft.hpp"

#include <cstdint>

namespace partigen {

// One pass of the transform compiled for each instruction set; all give the
// same bits. The vector ones exist only where the build holds them and may
// only run where instruction_set_usable() says so.
//
// Each pass reads `in` as (a, b, k) and writes `out` as (a, j, b): index
// a + after * b + after * before * k, and a + after * j + after * now * b.
// Output (a, j, b) is Horner's rule over k of the inputs (a, b, k) with the
// multiplier t = w^(j * after + a), w = (cos, -sin)(twopi / (now * after)),
// t advanced by one complex multiplication per (j, a) step in that order.
// `multipliers`, when given, holds those after * now values already, formed
// by that same recurrence; otherwise the pass forms them itself.
namespace fft_portable {
void pass(const cplx* in, int32_t after, int32_t now, int32_t before, cplx* out, const cplx* multipliers);
}
namespace fft_avx2 {
void pass(const cplx* in, int32_t after, int32_t now, int32_t before, cplx* out, const cplx* multipliers);
}
namespace fft_avx512 {
void pass(const cplx* in, int32_t after, int32_t now, int32_t before, cplx* out, const cplx* multipliers);
}

}  // namespace partigen
