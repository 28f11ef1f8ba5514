#include "support/allocation_hooks.hpp"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace allocation_hooks {
thread_local bool watching = false;
thread_local int64_t held_now = 0;
thread_local int64_t held_most = 0;
thread_local int64_t counted = 0;
thread_local int64_t fail_at = 0;
}  // namespace allocation_hooks

void* operator new(std::size_t size) {
  using namespace allocation_hooks;
  if (fail_at > 0 && ++counted == fail_at) throw std::bad_alloc();
  if (fail_at == 0) ++counted;
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  if (watching) {
    held_now += static_cast<int64_t>(malloc_usable_size(p));
    held_most = std::max(held_most, held_now);
  }
  return p;
}
void operator delete(void* p) noexcept {
  if (p != nullptr && allocation_hooks::watching) {
    allocation_hooks::held_now -= static_cast<int64_t>(malloc_usable_size(p));
  }
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
// The forms that return null instead of throwing (std::stable_sort takes
// its buffer this way) go through the same count, so that every block the
// deletes above free came from these.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
