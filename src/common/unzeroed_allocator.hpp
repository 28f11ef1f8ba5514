#pragma once

#include <memory>
#include <new>
#include <utility>

namespace partigen {

// An allocator whose resize leaves new values unwritten, for buffers that
// are filled whole right after they are sized: zeroing them first would
// cost a pass over the memory for nothing.
template <class T>
struct unzeroed_allocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = unzeroed_allocator<U>;
  };
  unzeroed_allocator() = default;
  template <class U>
  explicit unzeroed_allocator(const unzeroed_allocator<U>&) {}
  template <class U>
  void construct(U* place) {
    ::new (static_cast<void*>(place)) U;
  }
  template <class U, class... Args>
  void construct(U* place, Args&&... args) {
    ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
  }
};

}  // namespace partigen
