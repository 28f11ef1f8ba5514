/*
 * Decodes one UTF-8 character at a time under RFC 3629. It tells bytes that are wrong apart from
 * bytes that merely stop inside a character that could still be completed. well_formed_utf8 walks
 * the text with it, one character after another.
 */
#include "common/utf8.hpp"

namespace partigen {

utf8_character utf8_character_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  utf8_character out;
  char32_t least = 0;
  std::size_t length = 0;
  if (lead < 0x80) {
    out.length = 1;
    out.code = lead;
    return out;
  }
  // C0 and C1 could only start overlong two-byte forms and F5..FF only values past U+10FFFF, so
  // they fail at once. So do 80..BF, which are continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, out.code = lead & 0x1Fu, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, out.code = lead & 0x0Fu, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, out.code = lead & 0x07u, least = 0x10000;
  } else {
    return {};
  }
  std::size_t k = 1;
  for (; k < length && at + k < text.size(); ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0u) != 0x80u) return {};
    out.code = (out.code << 6) | (next & 0x3Fu);
  }
  // Example: text ending in E2 82 stops at k = 2 of 3 with code 0x82. Then shift = 6, lowest =
  // 0x2080 and highest = 0x20BF, which is in range and not a surrogate, so cut_short is true.
  if (k < length) {
    // What the bytes so far allow: the rest may follow past them.
    const char32_t shift = static_cast<char32_t>(6 * (length - k));
    const char32_t lowest = out.code << shift;
    const char32_t highest = lowest | ((char32_t{1} << shift) - 1);
    const bool possible = highest >= least && lowest <= 0x10FFFF && !(lowest >= 0xD800 && highest <= 0xDFFF);
    // Length stays 0, so a caller that looks only at length treats cut-short bytes as malformed.
    return {0, 0, possible};
  }
  // This catches the overlong forms of E0 and F0 leads (below least), values past U+10FFFF from an
  // F4 lead, and the surrogates D800..DFFF from an ED lead, which the lead ranges above let
  // through.
  if (out.code < least || out.code > 0x10FFFF || (out.code >= 0xD800 && out.code <= 0xDFFF)) return {};
  out.length = length;
  return out;
}

bool well_formed_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const utf8_character c = utf8_character_at(text, at);
    // A cut-short character also has length 0, so text that ends inside a character is not
    // well-formed. Returning here also keeps the loop from standing still on a zero length.
    if (c.length == 0) return false;
    at += c.length;
  }
  return true;
}

}  // namespace partigen
