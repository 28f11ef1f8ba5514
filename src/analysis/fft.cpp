#include "analysis/fft.hpp"

#include "analysis/fft_radices.hpp"
#include "analysis/fft_table.hpp"

#include <array>
#include <cmath>
#include <iterator>
#include <numbers>
#include <utility>
#include <vector>

namespace partigen {

namespace {

constexpr auto radix_count = static_cast<int32_t>(std::size(fft_radices));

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
    while (position < radix_count && before % fft_radices[position] != 0) ++position;
    int32_t now = before;
    if (position < radix_count) now = fft_radices[position];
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
  int32_t uses = 0;        // 1 once asked for, 2 once formed
  uint64_t last_asked = 0;  // when the cache last handed this length out
  std::vector<cplx> values;
  std::array<std::size_t, most_passes> start{};  // where each pass's multipliers begin

  void form(const pass_plan& plan, int32_t passes) {
    values.clear();
    // Sized once: grown by doubling, the vector would leave a trail of
    // freed blocks that the heap cannot reuse for the next, larger one.
    std::size_t total = 0;
    for (int32_t p = 0; p < passes; ++p) {
      const pass_shape& shape = plan[static_cast<std::size_t>(p)];
      total += static_cast<std::size_t>(shape.after) * static_cast<std::size_t>(shape.now);
    }
    values.reserve(total);
    for (int32_t p = 0; p < passes; ++p) {
      const pass_shape& shape = plan[static_cast<std::size_t>(p)];
      start[static_cast<std::size_t>(p)] = values.size();
      const double angle = 2 * std::numbers::pi / (shape.now * shape.after);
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
// pays nothing for this. The four lengths asked for last are held; a new
// one takes the place of the one asked for least recently, so that lengths
// taking turns all stay, however many others came before them.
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
      if (candidate.last_asked < slot->last_asked) slot = &candidate;
    }
    if (slot->n != n) {
      *slot = length_multipliers{};
      slot->n = n;
    }
    slot->last_asked = ++clock_;
    // Counted as formed only once it is: where forming it runs out of
    // memory, the next ask forms it again rather than finding it empty.
    if (slot->uses == 1) slot->form(plan, passes);
    if (slot->uses < 2) ++slot->uses;
    return slot->uses == 2 ? slot : nullptr;
  }

  void clear() {
    for (length_multipliers& slot : slots_) slot = length_multipliers{};
  }

 private:
  std::array<length_multipliers, 4> slots_;
  uint64_t clock_ = 0;  // counts the asks; a slot never asked for holds 0
};

thread_local multiplier_cache cache;

cplx* run_passes(const fft_kernels& kernels, cplx* data, cplx* other, int32_t n) {
  if (n < 1) return data;
  pass_plan plan;
  const int32_t passes = plan_passes(n, plan);
  const length_multipliers* formed = cache.find(n, plan, passes);
  for (int32_t p = 0; p < passes; ++p) {
    const pass_shape& shape = plan[static_cast<std::size_t>(p)];
    const cplx* multipliers = formed != nullptr ? &formed->values[formed->start[static_cast<std::size_t>(p)]] : nullptr;
    kernels.pass(data, shape.after, shape.now, shape.before, other, multipliers);
    std::swap(data, other);
  }
  return data;
}

}  // namespace

cplx* fft(cplx* data, cplx* other, int32_t n) { return run_passes(best_kernels<fft_kernels>(), data, other, n); }

void let_go_of_multipliers() { cache.clear(); }

cplx* fft_with(instruction_set set, cplx* data, cplx* other, int32_t n) {
  return run_passes(kernels_for<fft_kernels>(set), data, other, n);
}

}  // namespace partigen
