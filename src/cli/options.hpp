#pragma once

#include "cli/command_line.hpp"
#include "cli/usage.hpp"
#include "common/result.hpp"

#include <cstdint>

namespace partigen {

// Decimal conversion as atoi does it, but saturating to the int32 range
// instead of overflowing.
int32_t parse_number(const char* text);

// Parses argv[1..] strictly from left to right; the first error or -h ends
// parsing. A usage error comes back as a failure whose message is the whole
// text to print.
result<command_line, command_line_error> parse_command_line(int argc, const char* const* argv);

}  // namespace partigen
