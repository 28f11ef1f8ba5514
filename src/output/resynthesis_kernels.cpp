// The fast resynthesis, written once and compiled once per instruction set
// (partigen_kernels() in CMakeLists.txt, which defines PARTIGEN_KERNEL_SET
// and PARTIGEN_KERNEL_SET_<SET>) with that set's target flags; everything
// lies in the set's own namespace.
//
// The sum of sine partials is formed by Clenshaw's recurrence over the
// harmonics, so each sample costs one sine and one cosine instead of one sine
// per partial. Its values differ from those of resynthesis_sample by at most
// resynthesis_recheck_distance, whose comment gives the reasoning; the caller
// recomputes every value that close to an integer. Every set is compiled
// without FMA and the vector ones with tree vectorisation off, and a CI
// disassembly check guards that, so that the distance holds on every
// processor.

#include "output/resynthesis_table.hpp"

#include <cmath>
#include <cstdint>
#include <numbers>

// Samples per vector, and the sine and cosine of a vector of them: the C
// library's vector functions, which it exports under their vector-ABI
// names only, or for the portable code one sample at a time with the
// scalar ones.
#if defined(PARTIGEN_KERNEL_SET_AVX512)
#define RESYNTHESIS_LANES 8
#define RESYNTHESIS_SINE _ZGVeN8v_sin
#define RESYNTHESIS_COSINE _ZGVeN8v_cos
#elif defined(PARTIGEN_KERNEL_SET_AVX2)
#define RESYNTHESIS_LANES 4
#define RESYNTHESIS_SINE _ZGVdN4v_sin
#define RESYNTHESIS_COSINE _ZGVdN4v_cos
#elif defined(PARTIGEN_KERNEL_SET_PORTABLE)
#define RESYNTHESIS_LANES 1
#define RESYNTHESIS_SINE sine_of
#define RESYNTHESIS_COSINE cosine_of
#else
#error "resynthesis_kernels.cpp is compiled through partigen_kernels() in CMakeLists.txt"
#endif

namespace partigen::PARTIGEN_KERNEL_SET {
typedef double wide __attribute__((vector_size(RESYNTHESIS_LANES * sizeof(double))));
}

#if RESYNTHESIS_LANES > 1
extern "C" partigen::PARTIGEN_KERNEL_SET::wide RESYNTHESIS_SINE(partigen::PARTIGEN_KERNEL_SET::wide);
extern "C" partigen::PARTIGEN_KERNEL_SET::wide RESYNTHESIS_COSINE(partigen::PARTIGEN_KERNEL_SET::wide);
#endif

namespace partigen {

namespace PARTIGEN_KERNEL_SET {
namespace {

#if RESYNTHESIS_LANES == 1
wide sine_of(wide x) { return wide{std::sin(x[0])}; }
wide cosine_of(wide x) { return wide{std::cos(x[0])}; }
#endif

void scaled_values(const double* magnitude, int32_t points, int32_t trunc, double total, int32_t first, int32_t length,
                   int32_t count, int32_t periods, double* values) {
  constexpr int32_t lanes = RESYNTHESIS_LANES;
  // Independent recurrences side by side, so that each one's additions wait
  // less on its own multiplications.
  constexpr int32_t group = 8;
  constexpr double two_pi = 2 * std::numbers::pi;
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

}  // namespace
}  // namespace PARTIGEN_KERNEL_SET

template <>
const resynthesis_kernels compiled_kernels<resynthesis_kernels, instruction_set::PARTIGEN_KERNEL_SET>::table{
    PARTIGEN_KERNEL_SET::scaled_values};

}  // namespace partigen
