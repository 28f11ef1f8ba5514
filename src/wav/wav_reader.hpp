#pragma once

#include "wav/read_failure.hpp"
#include "wav/wav_header.hpp"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <vector>

namespace partigen {

// The header as it is read: three records back to back in the first 44
// bytes of the file, each tested as it arrives. `first_bytes` holds fewer
// than 44 bytes when the file is that short. The format chunk's body is
// always taken as 16 bytes, so the data chunk header must begin at byte 36.
read_result<riff_header> read_riff_header(std::span<const uint8_t> first_bytes);
read_result<format_chunk> read_format_chunk(std::span<const uint8_t> first_bytes);
read_result<data_chunk_header> read_data_chunk_header(std::span<const uint8_t> first_bytes);

// 8- or 16-bit mono PCM with a block alignment of 1 or 2.
read_result<> check_format(const format_chunk& format);

// Up to the first 44 bytes of `file`, from its current position.
std::vector<uint8_t> read_header_bytes(std::FILE* file);

}  // namespace partigen
