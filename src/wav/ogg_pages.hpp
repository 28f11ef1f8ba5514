#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "wav/read_failure.hpp"
#include "wav/decoded_audio.hpp"
#include "wav/wav_file.hpp"

#include <string>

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
read_failure damaged_ogg_page(std::size_t at, const char* format);

// The recording of an Ogg stream decoded whole into `audio` at `rate`:
// where the decoder broke (`broke`) or the pages end short, what was read
// stands with a warning or the stream is refused (judge_break); a stream
// with no frame is refused. Its bitrate is the file's `bytes` over its
// length.
read_result<wav_recording> finish_ogg_stream(decoded_audio&& audio, const std::optional<stream_break>& broke,
                                             const ogg_page_walk& pages, const std::string& format, uint32_t rate,
                                             std::size_t bytes, uint32_t channel, const char* container,
                                             const char* encoding_name);

}  // namespace partigen
