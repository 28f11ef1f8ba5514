#pragma once

#include "wav/read_failure.hpp"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace partigen {

// Loads the data chunk, `data_size` bytes, from the current position of
// `file`. The claimed size is never trusted: the buffer grows only with the
// bytes that really arrive, so a header that claims gigabytes in a small
// file fails at once and in little memory. A size of 2^31 or more is
// always refused as a chunk that ends early.
read_result<std::vector<uint8_t>> load_samples(std::FILE* file, uint32_t data_size);

}  // namespace partigen
