#pragma once
// Fields that several container formats share.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

namespace partigen {

// A four-byte chunk id in quotes, as a message names it; unprintable bytes
// as \xNN.
inline std::string quoted_chunk_id(const uint8_t* p) {
  std::string text = "\"";
  for (int i = 0; i < 4; ++i) {
    if (p[i] >= 0x20 && p[i] < 0x7F && p[i] != '"' && p[i] != '\\') {
      text += static_cast<char>(p[i]);
    } else {
      constexpr char hex[] = "0123456789ABCDEF";
      text += {'\\', 'x', hex[p[i] >> 4], hex[p[i] & 15]};
    }
  }
  return text + "\"";
}

// The bytes after the ID3v2 tags that open a file (ID3v2.4, section 3.1:
// a ten-byte header, a 28-bit "synchsafe" size, a footer where its flag
// says). A tag that claims more than the file holds leaves nothing.
inline std::size_t after_id3v2(std::span<const uint8_t> bytes) {
  std::size_t at = 0;
  while (bytes.size() - at >= 10 && std::memcmp(bytes.data() + at, "ID3", 3) == 0) {
    const uint8_t* tag = bytes.data() + at;
    const std::size_t size = std::size_t{tag[6] & 0x7Fu} << 21 | std::size_t{tag[7] & 0x7Fu} << 14 |
                             std::size_t{tag[8] & 0x7Fu} << 7 | std::size_t{tag[9] & 0x7Fu};
    const std::size_t whole = 10 + size + ((tag[5] & 0x10) != 0 ? 10 : 0);
    if (whole > bytes.size() - at) return bytes.size();
    at += whole;
  }
  return at;
}

}  // namespace partigen
