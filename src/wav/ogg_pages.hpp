#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace partigen {

// Where an Ogg file (its pages one after the other from byte 0) ends
// short: the byte of a page that the file cuts off, or the end of the file
// when its last page is not the last of its stream. Nothing when the last
// page is whole and ends its stream, or when the bytes stop being pages
// (what follows is for the decoder to judge). The decoders read a stream
// cut short to its last whole page without a word: this says so.
std::optional<std::size_t> ogg_cut_short_at(std::span<const uint8_t> bytes);

}  // namespace partigen
