#pragma once

// A ka1 file copied with levels patched in: each note of --notes gets its
// own, from one the user names, which stays as it was.

#include "common/result.hpp"
#include "output/ka1_file.hpp"
#include "output/write_failure.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace partigen {

// The bytes of the ka1 file at `path`, to be copied: it must be a ka1
// file's size at least, and at most `largest_ka1_copied` bytes.
inline constexpr long largest_ka1_copied = 1 << 20;
result<std::vector<uint8_t>, ka1_unopened> read_ka1_source(const std::string& path);

// Writes `source` with the first 64 levels (entry h - 1 is harmonic h) and
// a fresh checksum in it to `path`, which it replaces only once whole.
write_result write_ka1_copy(std::span<const uint8_t> source, std::span<const int> levels, const std::string& path);

}  // namespace partigen
