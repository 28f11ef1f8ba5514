#include "wav/wav_file.hpp"

#include "wav/sample_decode.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cstdint>

namespace partigen {

namespace {

// Where `bytes` lie in a mapped file, their pages are mapped in one call
// instead of a fault each as the decoder reaches them. Only advice: where
// the bytes were read into memory, or the system lacks the call, nothing
// changes.
void map_pages_of(std::span<const uint8_t> bytes) {
#ifdef MADV_POPULATE_READ
  if (bytes.empty()) return;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(bytes.data());
  const std::uintptr_t first = start / page * page;
  madvise(reinterpret_cast<void*>(first), start + bytes.size() - first, MADV_POPULATE_READ);
#else
  (void)bytes;
#endif
}

}  // namespace

// The pages of the bytes from `offset` on, a megabyte at a time, so that
// reading a long recording block by block costs a call per megabyte
// instead of a page fault per page. The bytes whose pages are mapped are
// kept as one range, which a read next to it extends; a read inside it
// costs nothing more.
void decoded_frames::map_pages_before_reading(std::size_t offset, std::size_t length) const {
  constexpr std::size_t ahead = std::size_t{1} << 20;
  if (offset >= mapped_from_ && offset + length <= mapped_to_) return;
  std::size_t from = offset;
  const std::size_t to = std::min(data_.size(), offset + std::max(length, ahead));
  if (offset <= mapped_to_ && to >= mapped_from_) {
    // Next to or across the mapped range: only what lies beyond it.
    if (offset >= mapped_from_) from = mapped_to_;
    mapped_from_ = std::min(mapped_from_, offset);
    mapped_to_ = std::max(mapped_to_, to);
  } else {
    mapped_from_ = offset;
    mapped_to_ = to;
  }
  if (to > from) map_pages_of(data_.subspan(from, to - from));
}

void decoded_frames::read(int64_t first, std::span<double> out) const {
  assert(first >= 0 && first + static_cast<int64_t>(out.size()) <= frames_);
  const std::size_t block = std::size_t{channels_} * (encoding_.bits / 8u);
  const std::span<const uint8_t> bytes = data_.subspan(static_cast<std::size_t>(first) * block, out.size() * block);
  map_pages_before_reading(static_cast<std::size_t>(first) * block, bytes.size());
  decode_frames(bytes, frame_layout{encoding_, channels_}, channel_, out);
}

}  // namespace partigen
