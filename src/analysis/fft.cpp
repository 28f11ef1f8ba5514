#include "analysis/fft.hpp"

#include "analysis/fft_passes.hpp"

#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace partigen {

namespace {

// The factor search walks this table once, in order, and never goes back.
constexpr int32_t table_primes[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};
constexpr int32_t table_size = sizeof table_primes / sizeof table_primes[0];

using pass_fn = void (*)(const cplx*, int32_t, int32_t, int32_t, cplx*, const cplx*);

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

struct pass_shape {
  int32_t after;
  int32_t now;
  int32_t before;
};

// A length below 2^31 has at most 31 factors.
constexpr std::size_t most_passes = 32;
using pass_plan = std::array<pass_shape, most_passes>;

// The passes for a length n >= 1, in order; returns how many.
int32_t plan_passes(int32_t n, pass_plan& plan) {
  int32_t passes = 0;
  int32_t after = 1;
  int32_t before = n;
  int32_t position = 0;  // moves forward only: factors come in ascending order
  for (;;) {
    while (position < table_size && before % table_primes[position] != 0) ++position;
    int32_t now = before;
    if (position < table_size) now = table_primes[position];
    before /= now;
    plan[static_cast<std::size_t>(passes++)] = {after, now, before};
    if (before == 1) return passes;
    after *= now;
  }
}

// The multipliers of every pass of one length, formed by the recurrence a
// pass uses itself: t = 1, then t = t * w, after * now of them.
struct length_multipliers {
  int32_t n = 0;
  int32_t uses = 0;
  std::vector<cplx> values;
  std::array<std::size_t, most_passes> start{};  // where each pass's multipliers begin

  void form(const pass_plan& plan, int32_t passes) {
    values.clear();
    for (int32_t p = 0; p < passes; ++p) {
      const pass_shape& shape = plan[static_cast<std::size_t>(p)];
      start[static_cast<std::size_t>(p)] = values.size();
      const double angle = 6.283185307179586 / (shape.now * shape.after);
      const cplx w{std::cos(angle), -std::sin(angle)};
      cplx t{1.0, 0.0};
      for (int64_t s = 0; s < int64_t{shape.after} * shape.now; ++s) {
        values.push_back(t);
        const double re = t.re * w.re - t.im * w.im;
        const double im = t.re * w.im + t.im * w.re;
        t = {re, im};
      }
    }
  }
};

// The multipliers come from a serial chain of multiplications, which for
// small factors takes as long as the rest of a pass. A length transformed
// again on the same thread (the files of a batch, the groups of a
// recording) takes them from the last time instead: the same values. The
// first transform of a length keeps nothing, so a run with one transform
// pays nothing for this.
class multiplier_cache {
 public:
  // The multipliers for n, or nothing the first time n is asked for.
  const length_multipliers* find(int32_t n, const pass_plan& plan, int32_t passes) {
    length_multipliers* slot = &slots_[0];
    for (length_multipliers& candidate : slots_) {
      if (candidate.n == n) {
        slot = &candidate;
        break;
      }
      if (candidate.uses < slot->uses) slot = &candidate;
    }
    if (slot->n != n) *slot = length_multipliers{n, 0, {}, {}};
    if (slot->uses < 2 && ++slot->uses == 2) slot->form(plan, passes);
    return slot->uses == 2 ? slot : nullptr;
  }

 private:
  std::array<length_multipliers, 4> slots_;
};

cplx* run_passes(pass_fn pass, cplx* data, cplx* other, int32_t n) {
  if (n < 1) return data;
  pass_plan plan;
  const int32_t passes = plan_passes(n, plan);
  thread_local multiplier_cache cache;
  const length_multipliers* formed = cache.find(n, plan, passes);
  for (int32_t p = 0; p < passes; ++p) {
    const pass_shape& shape = plan[static_cast<std::size_t>(p)];
    const cplx* multipliers = formed != nullptr ? &formed->values[formed->start[static_cast<std::size_t>(p)]] : nullptr;
    pass(data, shape.after, shape.now, shape.before, other, multipliers);
    std::swap(data, other);
  }
  return data;
}

}  // namespace

cplx* fft(cplx* data, cplx* other, int32_t n) {
  static const pass_fn best = pass_for(best_instruction_set());
  return run_passes(best, data, other, n);
}

cplx* fft_with(instruction_set set, cplx* data, cplx* other, int32_t n) {
  return run_passes(pass_for(set), data, other, n);
}

}  // namespace partigen
