#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Lays out a RIFF/WAVE file chunk by chunk for tests: chunks in any order,
// odd sizes with their pad byte, size fields that lie, bytes that are not a
// chunk at all.
struct riff_builder {
  std::string riff_tag = "RIFF";
  std::optional<uint32_t> riff_size;  // default: the bytes after the size field
  std::string form_type = "WAVE";
  std::vector<uint8_t> body;  // everything after the form type

  // A chunk whose size field fits its body, with a pad byte after an odd body.
  riff_builder& chunk(const std::string& id, const std::vector<uint8_t>& contents);
  // A chunk whose size field says `size`, followed by `contents` only.
  riff_builder& chunk_claiming(const std::string& id, uint32_t size, const std::vector<uint8_t>& contents);
  // Bytes as they are.
  riff_builder& raw(const std::vector<uint8_t>& bytes);

  std::vector<uint8_t> bytes() const;
};

// The body of the "ds64" chunk that opens an RF64 or BW64 file: the 64-bit
// RIFF, data and sample count sizes, then the table of sizes of other
// chunks, each an id and a 64-bit size.
struct ds64_entry {
  std::string id;
  uint64_t size;
};
std::vector<uint8_t> ds64_body(uint64_t riff_size, uint64_t data_size, uint64_t sample_count,
                               const std::vector<ds64_entry>& table = {});

// The fields of a format chunk. By default 16-bit mono PCM at 48000 samples
// per second, with the block alignment and byte rate that fit.
struct format_fields {
  uint16_t tag = 1;
  uint16_t channels = 1;
  uint32_t sample_rate = 48000;
  uint16_t bits = 16;
  std::optional<uint16_t> block_align;  // default: channels * bits / 8
};

inline constexpr uint16_t tag_extensible = 0xFFFE;

// The 16-byte body, plus a 2-byte extension size of 0 with `with_size`.
std::vector<uint8_t> format_body(const format_fields& format, bool with_size = false);
// The 40-byte body of the extensible format: format.tag is ignored and
// written as 0xFFFE, the sub-format is `guid`.
std::vector<uint8_t> extensible_format_body(const format_fields& format, const std::array<uint8_t, 16>& guid);
// The sub-format GUID that stands for a format tag (1 PCM, 3 float, ...).
std::array<uint8_t, 16> sub_format_guid(uint16_t tag);

// Samples as little-endian bytes, in the order given (channels interleaved
// by the caller).
std::vector<uint8_t> pcm8_bytes(const std::vector<uint8_t>& samples);
std::vector<uint8_t> pcm16_bytes(const std::vector<int16_t>& samples);
std::vector<uint8_t> pcm24_bytes(const std::vector<int32_t>& samples);
std::vector<uint8_t> pcm32_bytes(const std::vector<int32_t>& samples);
std::vector<uint8_t> float32_bytes(const std::vector<float>& samples);
std::vector<uint8_t> float64_bytes(const std::vector<double>& samples);

// A plain file: the format chunk, then the data chunk.
std::vector<uint8_t> simple_wav(const format_fields& format, const std::vector<uint8_t>& data);
