#include "analysis/fft.hpp"

#include "analysis/fft_passes.hpp"

#include <utility>

namespace {

// The factor search walks this table once, in order, and never goes back.
constexpr int32_t table_primes[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};
constexpr int32_t table_size = sizeof table_primes / sizeof table_primes[0];

using pass_fn = void (*)(const cplx*, int32_t, int32_t, int32_t, cplx*);

pass_fn pass_for(instruction_set set) {
  switch (set) {
#ifdef PARTIGEN_SIMD_VARIANTS
    case instruction_set::avx512: return fft_avx512::pass;
    case instruction_set::avx2: return fft_avx2::pass;
#else
    case instruction_set::avx512:
    case instruction_set::avx2:
#endif
    case instruction_set::portable: break;
  }
  return fft_portable::pass;
}

cplx* run_passes(pass_fn pass, cplx* data, cplx* other, int32_t n) {
  if (n < 1) return data;
  int32_t after = 1;
  int32_t before = n;
  int32_t position = 0;  // moves forward only: factors come in ascending order
  for (;;) {
    while (position < table_size && before % table_primes[position] != 0) ++position;
    int32_t now = before;
    if (position < table_size) now = table_primes[position];
    before /= now;
    pass(data, after, now, before, other);
    std::swap(data, other);
    if (before == 1) return data;
    after *= now;
  }
}

}  // namespace

cplx* fft(cplx* data, cplx* other, int32_t n) {
  static const pass_fn best = pass_for(best_instruction_set());
  return run_passes(best, data, other, n);
}

cplx* fft_with(instruction_set set, cplx* data, cplx* other, int32_t n) {
  return run_passes(pass_for(set), data, other, n);
}
