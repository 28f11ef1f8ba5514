// The fast resynthesis, written once and compiled once per instruction set:
// each including file defines RESYNTHESIS_NAMESPACE, RESYNTHESIS_LANES
// (doubles per vector) and RESYNTHESIS_SINE and RESYNTHESIS_COSINE (functions
// of a vector of that width), and is compiled with its own target flags.
//
// The sum of sine partials is formed by Clenshaw's recurrence over the
// harmonics, so each sample costs one sine and one cosine instead of one sine
// per partial. Its values differ from those of resynthesis_sample by at most
// resynthesis_recheck_distance, whose comment gives the reasoning; the caller
// recomputes every value that close to an integer. The including files are
// compiled without FMA and with tree vectorisation off, and a CI disassembly
// check guards that, so that the distance holds on every processor.

#include "output/resynthesis_variants.hpp"

#include <cstdint>

namespace partigen {

#ifndef RESYNTHESIS_NAMESPACE
#error "define RESYNTHESIS_NAMESPACE, RESYNTHESIS_LANES, RESYNTHESIS_SINE and RESYNTHESIS_COSINE first"
#endif

namespace RESYNTHESIS_NAMESPACE {

void scaled_values(const double* magnitude, int32_t points, int32_t trunc, double total, int32_t first, int32_t length,
                   int32_t count, int32_t periods, double* values) {
  constexpr int32_t lanes = RESYNTHESIS_LANES;
  // Independent recurrences side by side, so that each one's additions wait
  // less on its own multiplications.
  constexpr int32_t group = 8;
  constexpr double two_pi = 2 * 3.141592653589793;
  const int32_t top = trunc < points - 1 ? trunc : points - 1;
  // The turn (i * periods) mod count of sample i, advanced without a
  // division per sample.
  const int64_t step = periods % count;
  int64_t turn = static_cast<int64_t>(first) * periods % count;
  for (int32_t i0 = 0; i0 < length; i0 += lanes * group) {
    wide sine[group];
    wide twice_cosine[group];
    wide later[group];  // b(k+1)
    wide latest[group];  // b(k+2)
    for (int32_t g = 0; g < group; ++g) {
      // The phase of sample i is that of its turn, whose multiples by a
      // harmonic are the same angles but small. Samples past the block get
      // phase 0; their values are never used.
      wide phase;
      for (int32_t l = 0; l < lanes; ++l) {
        phase[l] = i0 + g * lanes + l < length ? two_pi * static_cast<double>(turn) / count : 0.0;
        turn += step;
        if (turn >= count) turn -= count;
      }
      sine[g] = RESYNTHESIS_SINE(phase);
      twice_cosine[g] = 2.0 * RESYNTHESIS_COSINE(phase);
      later[g] = wide{};
      latest[g] = wide{};
    }
    for (int32_t k = top; k >= 1; --k) {
      const double m = magnitude[k];
      for (int32_t g = 0; g < group; ++g) {
        const wide now = (m - latest[g]) + twice_cosine[g] * later[g];
        latest[g] = later[g];
        later[g] = now;
      }
    }
    for (int32_t g = 0; g < group; ++g) {
      const wide value = later[g] * sine[g] * 32767.0 / total;
      for (int32_t l = 0; l < lanes && i0 + g * lanes + l < length; ++l) values[i0 + g * lanes + l] = value[l];
    }
  }
}

}  // namespace RESYNTHESIS_NAMESPACE

}  // namespace partigen
