#include "output/resynthesis.hpp"

#include "output/resynthesis_variants.hpp"

#include <cmath>

namespace {
constexpr double pi = 3.141592653589793;

// The vector sine differs from the scalar one by a few units in the last
// place. Scaled by at most 32767 / total over at most a few thousand
// partials, that moves a value by far less than this, so truncation can
// only come out differently for values this close to an integer.
constexpr double recheck_distance = 1e-6;

using scaled_values_fn = void (*)(const double*, int32_t, int32_t, double, int32_t, int32_t, int32_t, int32_t, double*);

// The vector code for `set`, or none for the scalar loop.
scaled_values_fn vector_code(instruction_set set) {
  switch (set) {
#ifdef PARTIGEN_SIMD_VARIANTS
    case instruction_set::avx512: return resynthesis_avx512::scaled_values;
    case instruction_set::avx2: return resynthesis_avx2::scaled_values;
#else
    case instruction_set::avx512:
    case instruction_set::avx2:
#endif
    case instruction_set::portable: break;
  }
  return nullptr;
}

}  // namespace

double resynthesis_total(const spectrum& s, int32_t trunc) {
  double total = 0.0;
  for (int32_t h = 1; h <= trunc; ++h) total += s.harmonic(h);
  return total;
}

double resynthesis_value(const spectrum& s, int32_t trunc, double total, int32_t i, int32_t count, int32_t periods) {
  // The phase is computed afresh for every sample, never accumulated. For
  // one period the product with 1 is exact, so it is 2 * pi * i / count.
  const double phase = 2 * pi * i * periods / count;
  double sum = 0.0;
  for (int32_t j = 1; j <= trunc; ++j) sum += std::sin(phase * j) * s.harmonic(j);
  return sum * 32767 / total;
}

int16_t resynthesis_sample(const spectrum& s, int32_t trunc, double total, int32_t i, int32_t count,
                           int32_t periods) {
  if (total == 0.0) return 0;
  return static_cast<int16_t>(resynthesis_value(s, trunc, total, i, count, periods));
}

void resynthesis_block(instruction_set set, const spectrum& s, int32_t trunc, double total, int32_t first,
                       int32_t length, int32_t count, int16_t* samples, int32_t periods) {
  const scaled_values_fn vector_values = vector_code(set);
  if (vector_values == nullptr || total == 0.0) {
    for (int32_t i = 0; i < length; ++i) samples[i] = resynthesis_sample(s, trunc, total, first + i, count, periods);
    return;
  }
  double values[resynthesis_block_length];
  vector_values(s.magnitude.data(), s.points, trunc, total, first, length, count, periods, values);
  for (int32_t i = 0; i < length; ++i) {
    const double value = values[i];
    if (std::fabs(value - std::nearbyint(value)) <= recheck_distance) {
      samples[i] = resynthesis_sample(s, trunc, total, first + i, count, periods);
    } else {
      samples[i] = static_cast<int16_t>(value);
    }
  }
}
