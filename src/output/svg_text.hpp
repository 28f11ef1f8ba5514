#pragma once

// The text of SVG pictures: numbers written the same everywhere, XML
// escaping, and the few elements every picture draws.

#include <cstddef>
#include <string>
#include <string_view>

namespace partigen::svg {

// Two decimals, a point whatever the locale, and no "-0.00".
void append_number(std::string& out, double value);
void append_int(std::string& out, long value);

// name="value" with a leading blank, the value a number.
void attribute(std::string& out, const char* name, double value);

// `text` as XML character data, fit for an attribute value too: control
// characters and what is not well-formed UTF-8 (or not allowed in XML, as
// U+FFFE and U+FFFF) become U+FFFD.
void append_escaped(std::string& out, std::string_view text);

void horizontal_line(std::string& out, double x1, double x2, double y);
void text_at(std::string& out, double x, double y, std::string_view content);

// At most `most` characters of the title: where it is longer, the middle of
// the file name (before the last ": ") gives way to an ellipsis, so that its
// start and its end, and what follows it, still show.
std::string fitted_title(const std::string& title, std::size_t most);

}  // namespace partigen::svg
