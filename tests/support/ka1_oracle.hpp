#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// What a ka1 file must hold after a patch, worked out independently of the
// program: `before` with levels[i] in the slot of harmonic i + 1 (offset
// 291 + i, at most 64 slots) and, at offset 254, ((sum of bytes 255..1059)
// + 0xA5) mod 256 AND 0x7F. `before` must hold at least 1060 bytes.
inline std::vector<uint8_t> expected_ka1_patch(std::vector<uint8_t> before, std::span<const int> levels) {
  const std::size_t slots = std::min<std::size_t>(levels.size(), 64);
  for (std::size_t i = 0; i < slots; ++i) before[291 + i] = static_cast<uint8_t>(levels[i]);
  unsigned sum = 0;
  for (std::size_t i = 255; i < 1060; ++i) sum += before[i];
  before[254] = static_cast<uint8_t>(((sum + 0xA5) % 256) & 0x7F);
  return before;
}

// A ka1 file of `size` bytes (at least 1060) of `fill`, its checksum right.
inline std::vector<uint8_t> ka1_with_checksum(std::size_t size, uint8_t fill) {
  return expected_ka1_patch(std::vector<uint8_t>(size, fill), {});
}
