#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace partigen {

// Layout of the part of a ka1 file that is patched.
namespace ka1 {
inline constexpr long checksum_offset = 254;
inline constexpr long block_offset = 255;  // the checksummed block
inline constexpr std::size_t block_size = 805;
inline constexpr long level_offset = 291;  // harmonic h at 290 + h
inline constexpr int32_t level_slots = 64;
inline constexpr long minimum_size = block_offset + static_cast<long>(block_size);  // 1060
}  // namespace ka1

// ((sum of the block's bytes + 0xA5) mod 256) AND 0x7F.
uint8_t ka1_checksum(std::span<const uint8_t, ka1::block_size> block);

// The checksum byte followed by the block, as it lies at offsets 254..1059.
using ka1_region = std::array<uint8_t, 1 + ka1::block_size>;

// How many level slots a patch of `count` levels writes: 0..64.
std::size_t ka1_levels_written(std::size_t count);

// Writes the first 64 levels (entry h - 1 is harmonic h) into their slots
// and a fresh checksum; slots beyond the levels given keep their bytes.
ka1_region patch_ka1_region(const ka1_region& region, std::span<const int> levels);

}  // namespace partigen
