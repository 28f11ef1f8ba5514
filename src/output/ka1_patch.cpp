/*
 * Computes the ka1 checksum and patches levels into an in-memory region, for both the in-place
 * patch and the copy.
 */
#include "output/ka1_patch.hpp"

#include <algorithm>

namespace partigen {

uint8_t ka1_checksum(std::span<const uint8_t, ka1::block_size> block) {
  uint8_t sum = 0;
  for (const uint8_t byte : block) sum = static_cast<uint8_t>(sum + byte);
  // A block summing to 0x60 gives (0x60 + 0xA5) & 0x7F = 0x105 & 0x7F = 5.
  return static_cast<uint8_t>((sum + 0xA5) & 0x7F);
}

std::size_t ka1_levels_written(std::size_t count) { return std::min(count, static_cast<std::size_t>(ka1::level_slots)); }

namespace {

constexpr std::size_t region_index(long offset) { return static_cast<std::size_t>(offset - ka1::checksum_offset); }

}  // namespace

ka1_region patch_ka1_region(const ka1_region& region, std::span<const int> levels) {
  ka1_region patched = region;
  for (std::size_t i = 0; i < ka1_levels_written(levels.size()); ++i) {
    patched[region_index(ka1::level_offset) + i] = static_cast<uint8_t>(levels[i]);
  }
  // Computed after the levels, so it covers the new bytes.
  patched[0] = ka1_checksum(std::span<const uint8_t, ka1::block_size>(patched.data() + 1, ka1::block_size));
  return patched;
}

}  // namespace partigen
