/*
 * Builds RIFF/WAVE byte images for tests by appending little-endian integers and four-byte ids to
 * byte vectors. riff_builder gathers chunks in `body` in call order, and bytes() puts the RIFF
 * header in front only when it is called, so header fields set before then still apply. The free
 * functions make chunk bodies (ds64, plain and extensible format) and sample bytes that callers
 * pass to chunk(), chunk_claiming() or raw().
 */
#include "support/riff_builder.hpp"

#include <bit>

namespace {

// Writes the low `bytes` bytes of `value`, least significant first; any higher bytes are dropped.
void put_le(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
// Always writes exactly four bytes: a shorter id is padded with zero bytes and a longer one is cut
// to its first four characters.
void put_id(std::vector<uint8_t>& out, const std::string& id) {
  for (std::size_t i = 0; i < 4; ++i) out.push_back(i < id.size() ? static_cast<uint8_t>(id[i]) : 0);
}

}  // namespace

// The chunk takes 8 header bytes plus its contents, plus one pad byte if the contents are odd. For
// example, 3 bytes of contents take 8 + 3 + 1 = 12 bytes, while the size field still says 3.
riff_builder& riff_builder::chunk(const std::string& id, const std::vector<uint8_t>& contents) {
  chunk_claiming(id, static_cast<uint32_t>(contents.size()), contents);
  if (contents.size() % 2 == 1) body.push_back(0);
  return *this;
}

// No pad byte is written here, whatever `size` or the length of `contents`, so a caller can build
// a chunk whose claimed size and bytes disagree.
riff_builder& riff_builder::chunk_claiming(const std::string& id, uint32_t size, const std::vector<uint8_t>& contents) {
  put_id(body, id);
  put_le(body, size, 4);
  return raw(contents);
}

riff_builder& riff_builder::raw(const std::vector<uint8_t>& bytes) {
  body.insert(body.end(), bytes.begin(), bytes.end());
  return *this;
}

std::vector<uint8_t> riff_builder::bytes() const {
  std::vector<uint8_t> out;
  put_id(out, riff_tag);
  // By default the size counts the four-byte form type plus the body, which is every byte after
  // this field.
  put_le(out, riff_size.value_or(static_cast<uint32_t>(4 + body.size())), 4);
  put_id(out, form_type);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Writes three 8-byte sizes, a 4-byte entry count, then 12 bytes per entry: 28 + 12n bytes in all.
std::vector<uint8_t> ds64_body(uint64_t riff_size, uint64_t data_size, uint64_t sample_count,
                               const std::vector<ds64_entry>& table) {
  std::vector<uint8_t> out;
  put_le(out, riff_size, 8);
  put_le(out, data_size, 8);
  put_le(out, sample_count, 8);
  put_le(out, table.size(), 4);
  for (const ds64_entry& entry : table) {
    put_id(out, entry.id);
    put_le(out, entry.size, 8);
  }
  return out;
}

std::vector<uint8_t> format_body(const format_fields& format, bool with_size) {
  // With the defaults this is 1 * 16 / 8 = 2; two channels of 24 bits give 6.
  const uint16_t align = format.block_align.value_or(static_cast<uint16_t>(format.channels * format.bits / 8));
  std::vector<uint8_t> out;
  put_le(out, format.tag, 2);
  put_le(out, format.channels, 2);
  put_le(out, format.sample_rate, 4);
  // The byte rate is worked out in 64 bits and then cut to 4 bytes: 48000 * 6 = 288000.
  put_le(out, uint64_t{format.sample_rate} * align, 4);
  put_le(out, align, 2);
  put_le(out, format.bits, 2);
  // The extension size is written as 0, which makes an 18-byte body.
  if (with_size) put_le(out, 0, 2);
  return out;
}

std::vector<uint8_t> extensible_format_body(const format_fields& format, const std::array<uint8_t, 16>& guid) {
  format_fields extensible = format;
  extensible.tag = tag_extensible;
  std::vector<uint8_t> out = format_body(extensible);
  // Written after a 16-byte body that has no extension size of its own, so 16 + 2 + 2 + 4 + 16 =
  // 40 bytes.
  put_le(out, 22, 2);           // extension size
  put_le(out, format.bits, 2);  // valid bits
  put_le(out, 0, 4);            // channel mask
  out.insert(out.end(), guid.begin(), guid.end());
  return out;
}

// The tag's two bytes come first, low byte first, followed by a fixed tail that is the same for
// every tag.
std::array<uint8_t, 16> sub_format_guid(uint16_t tag) {
  return {static_cast<uint8_t>(tag),
          static_cast<uint8_t>(tag >> 8),
          0x00,
          0x00,
          0x00,
          0x00,
          0x10,
          0x00,
          0x80,
          0x00,
          0x00,
          0xAA,
          0x00,
          0x38,
          0x9B,
          0x71};
}

// The 8-bit samples are already bytes, so they are returned unchanged.
std::vector<uint8_t> pcm8_bytes(const std::vector<uint8_t>& samples) { return samples; }

std::vector<uint8_t> pcm16_bytes(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> out;
  for (const int16_t s : samples) put_le(out, static_cast<uint16_t>(s), 2);
  return out;
}

// Keeps the low three bytes of each value, so -1 becomes FF FF FF and bits above 24 are lost.
std::vector<uint8_t> pcm24_bytes(const std::vector<int32_t>& samples) {
  std::vector<uint8_t> out;
  for (const int32_t s : samples) put_le(out, static_cast<uint32_t>(s), 3);
  return out;
}

std::vector<uint8_t> pcm32_bytes(const std::vector<int32_t>& samples) {
  std::vector<uint8_t> out;
  for (const int32_t s : samples) put_le(out, static_cast<uint32_t>(s), 4);
  return out;
}

std::vector<uint8_t> float32_bytes(const std::vector<float>& samples) {
  std::vector<uint8_t> out;
  // The IEEE bit pattern is written as a little-endian integer.
  for (const float s : samples) put_le(out, std::bit_cast<uint32_t>(s), 4);
  return out;
}

std::vector<uint8_t> float64_bytes(const std::vector<double>& samples) {
  std::vector<uint8_t> out;
  for (const double s : samples) put_le(out, std::bit_cast<uint64_t>(s), 8);
  return out;
}

// An odd-length data chunk gets its pad byte from chunk().
std::vector<uint8_t> simple_wav(const format_fields& format, const std::vector<uint8_t>& data) {
  return riff_builder{}.chunk("fmt ", format_body(format)).chunk("data", data).bytes();
}
