#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace partigen {

// What a file is, as its first bytes say: any kind a file named as the ka1
// file may be by mistake. Which sound files are read, and how, is
// sound_file.hpp's.
struct file_kind {
  std::string_view name;  // "WAV", "FLAC", "PNG", ...
  std::string_view what;  // as a message names it: "a WAV file", "a PNG image"
  bool sound = false;     // a recording of some format
};

// The kind of file whose first bytes are `head`, told by a magic number of
// at least four bytes (gzip's three with the one method it has), so that
// random binary data is never taken for one; nothing when none matches.
std::optional<file_kind> file_kind_of(std::span<const uint8_t> head);

// Whether `bytes` are text: valid UTF-8 with no control character but tab,
// carriage return and line feed. A character cut short at the end of the
// bytes counts as text, since the file goes on past them.
bool is_text(std::span<const uint8_t> bytes);

}  // namespace partigen
