#pragma once

#include <cstddef>
#include <string_view>

namespace partigen {

// A character of UTF-8 text as RFC 3629 allows it.
struct utf8_character {
  std::size_t length = 0;  // bytes; 0 where the bytes at `at` are no well-formed character
  char32_t code = 0;
  bool cut_short = false;  // the bytes end inside a character that was well-formed so far
};

// The character that starts at text[at] (at < text.size()): a lead byte
// and its continuation bytes, with no overlong form, no surrogate and
// nothing above U+10FFFF.
utf8_character utf8_character_at(std::string_view text, std::size_t at);

// Whether the whole of `text` is well-formed UTF-8.
bool well_formed_utf8(std::string_view text);

}  // namespace partigen
