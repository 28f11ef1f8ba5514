#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <new>

namespace partigen {

// An allocator that maps each block from the system on its own, for a
// block that outlives the blocks around it: left in the heap, it would
// split the room they give back, and the next large block, finding no
// piece big enough, would grow the heap by pages that each cost a fault.
template <class T>
struct mapped_allocator {
  using value_type = T;

  mapped_allocator() = default;
  template <class U>
  explicit mapped_allocator(const mapped_allocator<U>&) {}

  T* allocate(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    void* block = mmap(nullptr, count * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    return static_cast<T*>(block);
  }

  void deallocate(T* block, std::size_t count) { munmap(block, count * sizeof(T)); }

  template <class U>
  bool operator==(const mapped_allocator<U>&) const {
    return true;
  }
};

}  // namespace partigen
