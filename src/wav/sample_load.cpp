#include "wav/sample_load.hpp"

#include <algorithm>
#include <new>
#include <string>

namespace partigen {

namespace {

constexpr std::size_t chunk = 1 << 16;
constexpr uint32_t largest_size = INT32_MAX;

// Counts what the file still holds, up to `limit` bytes, without keeping it.
uint64_t count_remaining(std::FILE* file, uint64_t limit) {
  std::vector<uint8_t> scratch(chunk);
  uint64_t total = 0;
  while (total < limit) {
    const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(chunk, limit - total));
    const std::size_t got = std::fread(scratch.data(), 1, want, file);
    total += got;
    if (got < want) break;
  }
  return total;
}

read_failure ends_early(uint64_t bytes_read, uint32_t data_size) {
  // Both numbers as the header's signed 32-bit field reads.
  return {read_fault::truncated_data, "unexpected end of file\n" + std::to_string(static_cast<int32_t>(bytes_read)) +
                                          "\n" + std::to_string(static_cast<int32_t>(data_size)) + "\n"};
}

}  // namespace

read_result<std::vector<uint8_t>> load_samples(std::FILE* file, uint32_t data_size) {
  if (data_size > largest_size) return ends_early(count_remaining(file, data_size), data_size);
  try {
    std::vector<uint8_t> bytes;
    std::size_t have = 0;
    while (have < data_size) {
      // Grow geometrically, but never past what has been claimed.
      const std::size_t grow = std::min<std::size_t>(data_size - have, std::max(chunk, have));
      bytes.resize(have + grow);
      const std::size_t got = std::fread(bytes.data() + have, 1, grow, file);
      have += got;
      if (got < grow) return ends_early(have, data_size);
    }
    return bytes;
  } catch (const std::bad_alloc&) {
    return read_failure{read_fault::out_of_memory, "could not allocate memory for samples\n"};
  }
}

}  // namespace partigen
