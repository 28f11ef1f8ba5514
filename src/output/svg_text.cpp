/*
 * Writes the text of SVG pictures: numbers with two decimals and integers, XML-escaped character
 * data, the line and text elements built from them, and titles shortened in their middle. Every
 * function but fitted_title appends to a caller's string, so a picture is built by calls in
 * drawing order into one buffer, and the element writers go through attribute and append_escaped
 * for every value and word they write.
 */
#include "output/svg_text.hpp"

#include "common/utf8.hpp"

#include <charconv>

namespace partigen::svg {

namespace {

// The length of the well-formed UTF-8 sequence at `at` whose character XML
// allows, or 0. XML allows neither U+FFFE nor U+FFFF, which JSON allows.
std::size_t xml_character_length(std::string_view text, std::size_t at) {
  // Requiring two bytes or more rejects anything but a multibyte sequence; the caller asks only at
  // bytes of 0x80 and up, which never begin a one-byte character.
  const utf8_character c = utf8_character_at(text, at);
  if (c.length < 2 || c.code == 0xFFFE || c.code == 0xFFFF) return 0;
  return c.length;
}

}  // namespace

void append_number(std::string& out, double value) {
  char buffer[32];
  // When to_chars fails, as for a value whose fixed form needs more than 32 bytes, the text is
  // empty and nothing is appended.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  std::string_view text(buffer, error == std::errc() ? static_cast<std::size_t>(end - buffer) : 0);
  // A negative value that rounds to zero, e.g. -0.004, comes out as "-0.00"; dropping the sign
  // writes "0.00", as for +0.004.
  if (text == "-0.00") text.remove_prefix(1);
  out += text;
}

void append_int(std::string& out, long value) {
  char buffer[24];
  // 24 bytes hold any 64-bit long with its sign; if to_chars still fails, nothing is appended.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error == std::errc()) out.append(buffer, end);
}

void attribute(std::string& out, const char* name, double value) {
  out += ' ';
  out += name;
  out += "=\"";
  append_number(out, value);
  out += '"';
}

void append_escaped(std::string& out, std::string_view text) {
  static constexpr std::string_view replacement = "\xef\xbf\xbd";
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x80) {
      const std::size_t length = xml_character_length(text, at);
      // A byte that begins no allowed sequence becomes one U+FFFD, and the scan moves on by that
      // byte only, so the next byte is tried afresh: 0xC3 followed by 'A' gives U+FFFD, then 'A'.
      if (length == 0) {
        out += replacement;
        ++at;
      } else {
        out += text.substr(at, length);
        at += length;
      }
      continue;
    }
    switch (c) {
      // Both kinds of quote are escaped, so the output may stand inside an attribute value quoted
      // either way.
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // Tab, line feed and carriage return are among these, so they too become U+FFFD and the
        // text stays on one line.
        if (c < 0x20 || c == 0x7f) {
          out += replacement;
        } else {
          out += static_cast<char>(c);
        }
    }
    ++at;
  }
}

void horizontal_line(std::string& out, double x1, double x2, double y) {
  out += "<line";
  attribute(out, "x1", x1);
  attribute(out, "y1", y);
  attribute(out, "x2", x2);
  attribute(out, "y2", y);
  out += "/>\n";
}

void text_at(std::string& out, double x, double y, std::string_view content) {
  out += "<text";
  attribute(out, "x", x);
  attribute(out, "y", y);
  out += '>';
  append_escaped(out, content);
  out += "</text>\n";
}

std::string fitted_title(const std::string& title, std::size_t most) {
  const auto characters = [](std::string_view text) {
    std::size_t count = 0;
    // A character is counted at each byte that is not a UTF-8 continuation byte (10xxxxxx), so a
    // malformed byte counts as one.
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xc0u) != 0x80u ? 1 : 0;
    return count;
  };
  // A title that fits is returned unchanged and unescaped.
  if (characters(title) <= most) return title;
  // The last ": " parts the name from what follows; rest keeps the ": " itself, and a title
  // without one is all name.
  const std::size_t split = title.rfind(": ");
  const std::string_view name = split == std::string::npos ? std::string_view(title) : std::string_view(title).substr(0, split);
  const std::string_view rest = split == std::string::npos ? std::string_view() : std::string_view(title).substr(split);
  // room is what the name may keep, less one for the ellipsis, and never below 8. E.g. most 40 and
  // a rest of 12 characters: room 27, head 9, tail 18, and 9 + 1 + 18 + 12 = 40.
  const std::size_t room = most > characters(rest) + 8 ? most - characters(rest) - 1 : 8;
  // Byte offsets of the first `head` and the last `tail` characters.
  const std::size_t head = room / 3;
  const std::size_t tail = room - head;
  std::size_t front = 0;
  // front stops on the lead byte of the character after the first head, so no multibyte character
  // is cut.
  for (std::size_t seen = 0; front < name.size(); ++front) {
    if ((static_cast<unsigned char>(name[front]) & 0xc0u) != 0x80u && seen++ == head) break;
  }
  std::size_t back = name.size();
  // back walks left over tail characters but never below front, so a name of no more than head +
  // tail characters keeps them all, with the ellipsis among them.
  for (std::size_t seen = 0; back > front && seen < tail;) {
    --back;
    if ((static_cast<unsigned char>(name[back]) & 0xc0u) != 0x80u) ++seen;
  }
  return std::string(name.substr(0, front)) + "\xe2\x80\xa6" + std::string(name.substr(back)) + std::string(rest);
}

}  // namespace partigen::svg
