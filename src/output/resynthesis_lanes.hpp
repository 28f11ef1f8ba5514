// The vector resynthesis, written once and compiled once per instruction
// set: each including file defines RESYNTHESIS_NAMESPACE, RESYNTHESIS_LANES
// (doubles per vector) and RESYNTHESIS_VECTOR_SINE (the C library's vector
// sine of that width), and is compiled with its own target flags.
//
// Every product and sum is rounded on its own, in the order of the scalar
// loop of resynthesis_sample: the including files are compiled without FMA
// and with tree vectorisation off, and a CI disassembly check guards that.

#include "output/resynthesis_variants.hpp"

#include <cstdint>

#ifndef RESYNTHESIS_NAMESPACE
#error "define RESYNTHESIS_NAMESPACE, RESYNTHESIS_LANES and RESYNTHESIS_VECTOR_SINE before including this file"
#endif

namespace RESYNTHESIS_NAMESPACE {

typedef double wide __attribute__((vector_size(RESYNTHESIS_LANES * sizeof(double))));

// The C library exports its vector sines under their vector-ABI names only.
extern "C" wide RESYNTHESIS_VECTOR_SINE(wide);

void scaled_values(const double* magnitude, int32_t points, int32_t trunc, double total, int32_t first, int32_t length,
                   int32_t count, int32_t periods, double* values) {
  constexpr int32_t lanes = RESYNTHESIS_LANES;
  constexpr double pi = 3.141592653589793;
  for (int32_t i0 = 0; i0 < length; i0 += lanes) {
    // Samples past the block get phase 0; their values are never used.
    wide phase;
    for (int32_t l = 0; l < lanes; ++l) phase[l] = i0 + l < length ? 2 * pi * (first + i0 + l) * periods / count : 0.0;
    wide sum = {};
    for (int32_t j = 1; j <= trunc && j < points; ++j) {
      // A silent partial adds sin * 0 = +-0, which leaves the sum as it is.
      if (magnitude[j] == 0.0) continue;
      const wide sine = RESYNTHESIS_VECTOR_SINE(phase * static_cast<double>(j));
      sum = sum + sine * magnitude[j];
    }
    const wide value = sum * 32767.0 / total;
    for (int32_t l = 0; l < lanes && i0 + l < length; ++l) values[i0 + l] = value[l];
  }
}

}  // namespace RESYNTHESIS_NAMESPACE
