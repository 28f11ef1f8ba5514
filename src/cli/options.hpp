#pragma once

#include "common/result.hpp"

#include <cstdint>
#include <string>

// What the command line asked for. The driver completes `end`; every later
// stage only reads it.
struct run_options {
  bool verbose = false;
  int32_t begin = 0;
  int32_t end = 0;     // 0: no end given, the driver computes one
  int32_t length = 0;  // read only when end is 0
  int32_t quant = 1;
  int32_t trunc = 64;
};

// The parsed command line.
struct command_line {
  bool help = false;  // -h came before any error: show the help screen
  run_options options;
  const char* input = nullptr;  // none when the options used up every argument
  std::string ka1_file;         // empty: no ka1 file is patched
};

// Decimal conversion as atoi does it, but saturating to the int32 range
// instead of overflowing.
int32_t parse_number(const char* text);

// Parses argv[1..] strictly from left to right; the first error or -h ends
// parsing. A usage error comes back as a failure whose message is the whole
// text to print.
result<command_line> parse_command_line(int argc, const char* const* argv);
