/*
 * Gives the bytes of an input file from the stream's current position to its end, either as a
 * read-only private mapping of the whole file or, where mapping or guarding it fails, as a vector
 * filled through stdio. A file_bytes owns either the mapping, its guard slot and a duplicated
 * descriptor, or the vector; bytes_ views whichever it holds. Moves hand all of these over and
 * re-derive bytes_, and release undoes the guard, the mapping and the descriptor in that order.
 * shrank lets a reader learn that the mapped file was truncated.
 */
#include "wav/wav_file.hpp"

#include "wav/mapping_guard.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>

namespace partigen {

// Reads to end of file in steps that double: 64 KiB, then 128 KiB, 256 KiB and so on. An empty
// rest gives an empty vector.
read_result<std::vector<uint8_t>> read_whole_file(std::FILE* file) {
  constexpr std::size_t first_step = 1 << 16;
  try {
    std::vector<uint8_t> bytes;
    std::size_t have = 0;
    for (;;) {
      // Grow geometrically with what has arrived, never by a size claimed.
      if (have == bytes.size()) bytes.resize(have + std::max(first_step, have));
      const std::size_t want = bytes.size() - have;
      const std::size_t got = std::fread(bytes.data() + have, 1, want, file);
      have += got;
      // A short read is either end of file or an error; ferror tells which.
      if (got < want) break;
    }
    if (std::ferror(file)) return read_failure{read_fault::input_not_opened, "could not read input file\n"};
    bytes.resize(have);
    return bytes;
  } catch (const std::bad_alloc&) {
    return read_failure{read_fault::out_of_memory, "could not allocate memory for the input file\n"};
  }
}

file_bytes::file_bytes(file_bytes&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      mapped_(std::exchange(other.mapped_, 0)),
      guard_(std::exchange(other.guard_, -1)),
      descriptor_(std::exchange(other.descriptor_, -1)),
      read_(std::move(other.read_)),
      bytes_(std::exchange(other.bytes_, {})) {
  // A vector kept in read_ is viewed again through this object's own member, not the other's.
  if (!mapping_) bytes_ = read_;
}

file_bytes& file_bytes::operator=(file_bytes&& other) noexcept {
  if (this != &other) {
    // This object's own mapping is freed first, or it would be lost when overwritten.
    release();
    mapping_ = std::exchange(other.mapping_, nullptr);
    mapped_ = std::exchange(other.mapped_, 0);
    guard_ = std::exchange(other.guard_, -1);
    descriptor_ = std::exchange(other.descriptor_, -1);
    read_ = std::move(other.read_);
    bytes_ = std::exchange(other.bytes_, {});
    if (!mapping_) bytes_ = read_;
  }
  return *this;
}

file_bytes::~file_bytes() { release(); }

void file_bytes::release() {
  if (!mapping_) return;
  // Unguarded first: the range is never guarded while something else may
  // be mapped there.
  unguard_mapping(guard_);
  munmap(mapping_, mapped_);
  if (descriptor_ >= 0) close(descriptor_);
  mapping_ = nullptr;
  guard_ = -1;
  descriptor_ = -1;
}

// Bytes that were read never shrink. A mapped file counts as shrunk once the guard has caught a
// fault past its end, or fstat finds it shorter than the mapped length.
bool file_bytes::shrank() const {
  if (!mapping_) return false;
  if (mapping_shrank(guard_)) return true;
  struct stat info {};
  return descriptor_ >= 0 && fstat(descriptor_, &info) == 0 && static_cast<uint64_t>(info.st_size) < mapped_;
}

read_result<file_bytes> map_whole_file(std::FILE* file) {
  file_bytes out;
  struct stat info {};
  const int descriptor = fileno(file);
  const off_t position = ftello(file);
  // Only a regular file with bytes past the current position, whose size fits a size_t, is mapped;
  // anything else is read.
  if (descriptor >= 0 && position >= 0 && fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) &&
      info.st_size > position && static_cast<uint64_t>(info.st_size) <= std::numeric_limits<std::size_t>::max()) {
    const auto length = static_cast<std::size_t>(info.st_size);
    // The file is mapped from offset zero, and the stream's position is applied by the subspan
    // below.
    void* mapping = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, descriptor, 0);
    if (mapping != MAP_FAILED) {
      // Without a guard a truncation would end the program: the file is
      // read instead.
      const int guard = guard_mapping(mapping, length);
      if (guard >= 0) {
        out.mapping_ = mapping;
        out.mapped_ = length;
        out.guard_ = guard;
        // Kept so that shrank can still run fstat; when duplication fails it is -1, and shrank
        // then relies on the guard alone.
        out.descriptor_ = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
        out.bytes_ = std::span<const uint8_t>(static_cast<const uint8_t*>(mapping), length)
                         .subspan(static_cast<std::size_t>(position));
        return out;
      }
      // No guard slot was free: the mapping is dropped and the file is read instead.
      munmap(mapping, length);
    }
  }
  read_result<std::vector<uint8_t>> read = read_whole_file(file);
  if (!read) return read.error();
  out.read_ = std::move(*read);
  out.bytes_ = out.read_;
  return out;
}

}  // namespace partigen
