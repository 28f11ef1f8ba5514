#include "wav/mapping_guard.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <mutex>

namespace partigen {

namespace {

// --each analyses at most 256 inputs at once, each with one mapping; the
// rest leave room for other readers. A reader that finds no free slot
// reads its file instead of mapping it.
constexpr int slot_count = 1024;

// A guarded range. The handler may run on any thread at any moment, so it
// reads a slot without a lock: `sequence` is odd while the range changes,
// and a range read between two equal even sequences is whole (a sequence
// lock). A slot whose range is changing is never the one a fault is in:
// the range of a mapping is set before it is read and cleared after.
struct slot {
  std::atomic<bool> taken{false};
  std::atomic<uint64_t> sequence{0};
  std::atomic<std::uintptr_t> start{0};
  std::atomic<std::uintptr_t> end{0};
  std::atomic<bool> shrank{false};
};

slot slots[slot_count];
// Every guarded slot lies below this, so that the handler looks at few.
std::atomic<int> slots_in_use{0};

std::uintptr_t page_size = 4096;
struct sigaction previous_action {};
bool handler_installed = false;

static_assert(std::atomic<std::uintptr_t>::is_always_lock_free && std::atomic<uint64_t>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler reads the slots through lock-free atomics only");

// The stores of the range are releases, so that a handler that reads one
// of them also sees the odd sequence before it; its loads are acquires, so
// that its second look at the sequence comes after them. (No fences: the
// thread sanitizer does not follow them.)
void set_range(slot& s, std::uintptr_t start, std::uintptr_t end) {
  const uint64_t before = s.sequence.load(std::memory_order_relaxed);
  s.sequence.store(before + 1, std::memory_order_relaxed);
  s.start.store(start, std::memory_order_release);
  s.end.store(end, std::memory_order_release);
  s.sequence.store(before + 2, std::memory_order_release);
}

// Hands a signal that is not ours to whoever had it before, as if this
// handler had never been installed.
void pass_on(int signal, siginfo_t* info, void* context) {
  if ((previous_action.sa_flags & SA_SIGINFO) != 0) {
    previous_action.sa_sigaction(signal, info, context);
    return;
  }
  const bool sent = info->si_code <= 0;  // by kill() or the like, not by a fault
  if (previous_action.sa_handler == SIG_IGN && sent) return;
  if (previous_action.sa_handler == SIG_DFL || previous_action.sa_handler == SIG_IGN) {
    // A fault cannot be ignored: the default action, which ends the
    // process once the faulting instruction runs again on return, or once
    // a sent signal is raised again and unblocked.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGBUS, &fallback, nullptr);
    if (sent) raise(signal);
    return;
  }
  previous_action.sa_handler(signal);
}

// Only async-signal-safe work here: atomic loads and stores, and mmap, a
// plain system call on this platform.
void on_sigbus(int signal, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  if (info->si_code > 0) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    const int count = slots_in_use.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i) {
      slot& s = slots[i];
      const uint64_t before = s.sequence.load(std::memory_order_acquire);
      if (before % 2 == 1) continue;
      const std::uintptr_t start = s.start.load(std::memory_order_acquire);
      const std::uintptr_t end = s.end.load(std::memory_order_acquire);
      if (s.sequence.load(std::memory_order_relaxed) != before) continue;
      if (address < start || address >= end) continue;
      // Every page from this one to the end of the range lies past the
      // file's new end: zeros for all of them in one call, instead of a
      // fault for each.
      const std::uintptr_t page = address / page_size * page_size;
      void* zeros = mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
      if (zeros == MAP_FAILED) break;
      s.shrank.store(true, std::memory_order_release);
      errno = saved_errno;
      return;
    }
  }
  errno = saved_errno;
  pass_on(signal, info, context);
}

void install_handler() {
  page_size = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  // The previous action is known before ours can run and pass a signal on.
  if (sigaction(SIGBUS, nullptr, &previous_action) != 0) return;
  struct sigaction action {};
  action.sa_sigaction = on_sigbus;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
  sigemptyset(&action.sa_mask);
  handler_installed = sigaction(SIGBUS, &action, nullptr) == 0;
}

}  // namespace

int guard_mapping(const void* start, std::size_t length) {
  static std::once_flag once;
  std::call_once(once, install_handler);
  if (!handler_installed) return -1;
  for (int i = 0; i < slot_count; ++i) {
    bool expected = false;
    if (!slots[i].taken.compare_exchange_strong(expected, true, std::memory_order_acquire)) continue;
    slot& s = slots[i];
    s.shrank.store(false, std::memory_order_relaxed);
    const auto first = reinterpret_cast<std::uintptr_t>(start);
    set_range(s, first, first + (length + page_size - 1) / page_size * page_size);
    int in_use = slots_in_use.load(std::memory_order_relaxed);
    while (in_use < i + 1 && !slots_in_use.compare_exchange_weak(in_use, i + 1, std::memory_order_release)) {
    }
    return i;
  }
  return -1;
}

bool mapping_shrank(int index) { return index >= 0 && slots[index].shrank.load(std::memory_order_acquire); }

void unguard_mapping(int index) {
  if (index < 0) return;
  set_range(slots[index], 0, 0);
  slots[index].taken.store(false, std::memory_order_release);
}

}  // namespace partigen
