#pragma once

#include <cstdint>

// The unit tests replace the global allocator (allocation_hooks.cpp, in
// their program only) with one that passes everything to malloc and free
// unless a test on this thread asks it to watch or to fail.
namespace allocation_hooks {

// The most bytes held at once on this thread, above what was held before,
// while `run` runs.
template <class F>
int64_t most_held_by(F run);

// Runs `run` with the `nth` allocation on this thread from now (1 for the
// next) failing with std::bad_alloc, once; returns how many allocations
// `run` asked for. With nth 0 none fails: a count of what there is to fail.
template <class F>
int64_t failing_allocation(int64_t nth, F run);

// The state behind them.
extern thread_local bool watching;
extern thread_local int64_t held_now;
extern thread_local int64_t held_most;
extern thread_local int64_t counted;
extern thread_local int64_t fail_at;

template <class F>
int64_t most_held_by(F run) {
  held_now = 0;
  held_most = 0;
  watching = true;
  run();
  watching = false;
  return held_most;
}

template <class F>
int64_t failing_allocation(int64_t nth, F run) {
  counted = 0;
  fail_at = nth;
  run();
  fail_at = 0;
  return counted;
}

}  // namespace allocation_hooks
