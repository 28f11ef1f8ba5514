#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "common/result.hpp"

namespace partigen {

// What the pages of an Ogg file (one after the other from byte 0) show
// before any decoder reads them. The decoders skip a damaged page, and
// read a stream cut short to its last whole page, without a word: this
// says where either happened.
struct ogg_page_walk {
  // The first page whose checksum fails, with whole pages after it.
  std::optional<std::size_t> damaged_at;
  // Where the file ends short: the byte of a page it cuts off, or the end
  // of the file when its last page is not the last of its stream.
  std::optional<std::size_t> cut_short_at;
};

// Walks the pages, checking each one's checksum, until the bytes end or
// stop being pages (what follows is then for the decoder to judge).
ogg_page_walk walk_ogg_pages(std::span<const uint8_t> bytes);

// The failure for a walk that found a damaged page, naming `format`.
failure damaged_ogg_page(std::size_t at, const char* format);

}  // namespace partigen
