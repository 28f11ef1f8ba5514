/*
 * Turns the three fixed records of the canonical 44-byte header into structs and back, and builds
 * the verbose listing lines. Each decoder reads its fields at fixed offsets within its record
 * through the little-endian helpers and checks neither tags nor values; callers test the tags
 * afterwards with tag_is. encode_wav_header is the only writer, and it always describes 16-bit
 * mono PCM.
 */
#include "wav/wav_header.hpp"

#include "wav/little_endian.hpp"

#include <algorithm>
#include <cstdio>

namespace partigen {

namespace {

using little_endian::put_u16;
using little_endian::put_u32;
using little_endian::u16;
using little_endian::u32;

// Copies the four id bytes as they are, with no terminating NUL, so tag_is compares exactly four
// characters.
std::array<char, 4> tag(const uint8_t* p) {
  return {static_cast<char>(p[0]), static_cast<char>(p[1]), static_cast<char>(p[2]), static_cast<char>(p[3])};
}

void put_tag(uint8_t* p, const char (&text)[5]) { std::copy(text, text + 4, p); }

// Pads the label to 12 columns: "chunk size" and 16 give "chunk size  : 16".
std::string line(const char* label, long value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%-12s: %ld\n", label, value);
  return buffer;
}

}  // namespace

riff_header decode_riff_header(std::span<const uint8_t, riff_header_size> bytes) {
  const uint8_t* p = bytes.data();
  return {tag(p), u32(p + 4), tag(p + 8)};
}

format_chunk decode_format_chunk(std::span<const uint8_t, format_chunk_size> bytes) {
  const uint8_t* p = bytes.data();
  format_chunk format;
  format.chunk_tag = tag(p);
  format.chunk_size = static_cast<int32_t>(u32(p + 4));
  // Read as signed 16 bits, so a tag of 0xFFFE lists as -2.
  format.format_tag = static_cast<int16_t>(u16(p + 8));
  format.channels = u16(p + 10);
  format.samples_per_sec = static_cast<int32_t>(u32(p + 12));
  format.bytes_per_sec = static_cast<int32_t>(u32(p + 16));
  format.block_align = u16(p + 20);
  format.bits_per_sample = u16(p + 22);
  return format;
}

data_chunk_header decode_data_chunk_header(std::span<const uint8_t, data_chunk_header_size> bytes) {
  const uint8_t* p = bytes.data();
  return {tag(p), u32(p + 4)};
}

bool tag_is(const std::array<char, 4>& tag, const char (&expected)[5]) {
  return std::equal(tag.begin(), tag.end(), expected);
}

std::string format_listing(const format_chunk& format) {
  return "format chunk ...\n" + line("chunk size", format.chunk_size) + line("format tag", format.format_tag) +
         line("channels", format.channels) + line("samples/sec", format.samples_per_sec) +
         line("bytes/sec", format.bytes_per_sec) + line("block align", format.block_align) +
         line("bits/sample", format.bits_per_sample);
}

std::string data_chunk_listing(const data_chunk_header& data) {
  // The raw size goes through int32_t, so 0xFFFFFFFF lists as -1.
  return "data chunk ...\n" + line("chunk size", static_cast<int32_t>(data.data_size));
}

std::array<uint8_t, wav_header_size> encode_wav_header(uint32_t data_bytes, uint32_t sample_rate) {
  std::array<uint8_t, wav_header_size> bytes{};
  uint8_t* p = bytes.data();
  put_tag(p, "RIFF");
  // The RIFF size counts everything after its own 8 bytes, which is the 36 header bytes that
  // follow plus the data: 20 data bytes give 56.
  put_u32(p + 4, data_bytes + 36);
  put_tag(p + 8, "WAVE");
  put_tag(p + 12, "fmt ");
  put_u32(p + 16, 16);
  put_u16(p + 20, 1);       // PCM
  put_u16(p + 22, 1);       // mono
  put_u32(p + 24, sample_rate);
  // Each mono 16-bit frame is 2 bytes, so 44100 gives 88200.
  put_u32(p + 28, 2 * sample_rate);  // bytes per second
  put_u16(p + 32, 2);       // block alignment
  put_u16(p + 34, 16);      // bits per sample
  put_tag(p + 36, "data");
  put_u32(p + 40, data_bytes);
  return bytes;
}

}  // namespace partigen
