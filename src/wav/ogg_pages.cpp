#include "wav/ogg_pages.hpp"

#include <cstring>

namespace partigen {

std::optional<std::size_t> ogg_cut_short_at(std::span<const uint8_t> bytes) {
  constexpr std::size_t page_header_bytes = 27;
  constexpr uint8_t last_of_stream = 4;
  std::size_t at = 0;
  bool ended = false;
  while (at < bytes.size()) {
    const std::size_t left = bytes.size() - at;
    if (left < 4 || std::memcmp(bytes.data() + at, "OggS", 4) != 0) return std::nullopt;
    if (left < page_header_bytes) return at;
    const uint8_t* page = bytes.data() + at;
    const std::size_t segments = page[26];
    if (left < page_header_bytes + segments) return at;
    std::size_t size = page_header_bytes + segments;
    for (std::size_t i = 0; i < segments; ++i) size += page[page_header_bytes + i];
    if (left < size) return at;
    ended = (page[5] & last_of_stream) != 0;
    at += size;
  }
  if (!ended) return bytes.size();
  return std::nullopt;
}

}  // namespace partigen
