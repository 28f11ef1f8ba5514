#pragma once

#include "common/result.hpp"

namespace partigen {

// Every exit status of the program, in one place. Usage errors end with
// their usage code instead; several statuses share a number
// with a usage code, and only the "code N" line of a usage error tells them
// apart.
namespace exit_status {
inline constexpr int success = 0;
inline constexpr int help_shown = 1;
inline constexpr int input_not_opened = 2;
inline constexpr int not_riff = 3;
inline constexpr int no_format_chunk = 4;
inline constexpr int no_data_chunk = 5;
inline constexpr int out_of_memory = 6;
inline constexpr int truncated_data = 7;
inline constexpr int bad_stretch = 9;
inline constexpr int output_failed = 10;
inline constexpr int unsupported_format = 11;
inline constexpr int no_period = 12;
inline constexpr int bad_option_value = 21;
}  // namespace exit_status

// Codes of the usage errors; each is also the exit status of its error.
namespace usage_code {
inline constexpr int no_argument = 1;
inline constexpr int short_argument = 2;
inline constexpr int missing_begin = 4;
inline constexpr int missing_end = 5;
inline constexpr int missing_quant = 6;
inline constexpr int missing_trunc = 7;
inline constexpr int missing_length = 8;
inline constexpr int unknown_option = 20;
}  // namespace usage_code

// The exit status of each failure.
constexpr int exit_status_for(fault kind) {
  switch (kind) {
    case fault::no_argument: return usage_code::no_argument;
    case fault::short_argument: return usage_code::short_argument;
    case fault::missing_begin: return usage_code::missing_begin;
    case fault::missing_end: return usage_code::missing_end;
    case fault::missing_quant: return usage_code::missing_quant;
    case fault::missing_trunc: return usage_code::missing_trunc;
    case fault::missing_length: return usage_code::missing_length;
    case fault::unknown_option: return usage_code::unknown_option;
    case fault::input_not_opened: return exit_status::input_not_opened;
    case fault::not_riff: return exit_status::not_riff;
    case fault::no_format_chunk: return exit_status::no_format_chunk;
    case fault::no_data_chunk: return exit_status::no_data_chunk;
    case fault::unsupported_format: return exit_status::unsupported_format;
    case fault::out_of_memory: return exit_status::out_of_memory;
    case fault::truncated_data: return exit_status::truncated_data;
    case fault::bad_stretch: return exit_status::bad_stretch;
    case fault::output_failed: return exit_status::output_failed;
    case fault::bad_option_value: return exit_status::bad_option_value;
    case fault::no_period: return exit_status::no_period;
  }
  return exit_status::output_failed;
}

}  // namespace partigen
