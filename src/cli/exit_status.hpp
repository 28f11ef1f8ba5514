#pragma once

#include "cli/run_failure.hpp"

#include <array>
#include <string_view>
#include <variant>

namespace partigen {

// One exit status: the name the code gives it and its number. A usage
// error exits with its usage code; several codes share a number with a
// status, and only the "code N" line of a usage error tells them apart.
struct exit_status_row {
  std::string_view name;
  int number;
  bool usage_code;
};

// Every exit status of the program, in one table. The constants below name
// its rows, and the documentation is checked against it.
inline constexpr std::array exit_status_table{
    exit_status_row{"success", 0, false},
    exit_status_row{"help_shown", 1, false},
    exit_status_row{"input_not_opened", 2, false},
    exit_status_row{"not_riff", 3, false},
    exit_status_row{"no_format_chunk", 4, false},
    exit_status_row{"no_data_chunk", 5, false},
    exit_status_row{"out_of_memory", 6, false},
    exit_status_row{"truncated_data", 7, false},
    exit_status_row{"bad_stretch", 9, false},
    exit_status_row{"output_failed", 10, false},
    exit_status_row{"unsupported_format", 11, false},
    exit_status_row{"no_period", 12, false},
    exit_status_row{"bad_option_value", 21, false},
    exit_status_row{"no_argument", 1, true},
    exit_status_row{"short_argument", 2, true},
    exit_status_row{"missing_begin", 4, true},
    exit_status_row{"missing_end", 5, true},
    exit_status_row{"missing_quant", 6, true},
    exit_status_row{"missing_trunc", 7, true},
    exit_status_row{"missing_length", 8, true},
    exit_status_row{"unknown_option", 20, true},
};

// The number of the row named `name`; a name the table lacks does not compile.
consteval int status_numbered(std::string_view name, bool usage_code) {
  for (const exit_status_row& row : exit_status_table) {
    if (row.name == name && row.usage_code == usage_code) return row.number;
  }
  throw "no such row in exit_status_table";
}

namespace exit_status {
inline constexpr int success = status_numbered("success", false);
inline constexpr int help_shown = status_numbered("help_shown", false);
inline constexpr int input_not_opened = status_numbered("input_not_opened", false);
inline constexpr int not_riff = status_numbered("not_riff", false);
inline constexpr int no_format_chunk = status_numbered("no_format_chunk", false);
inline constexpr int no_data_chunk = status_numbered("no_data_chunk", false);
inline constexpr int out_of_memory = status_numbered("out_of_memory", false);
inline constexpr int truncated_data = status_numbered("truncated_data", false);
inline constexpr int bad_stretch = status_numbered("bad_stretch", false);
inline constexpr int output_failed = status_numbered("output_failed", false);
inline constexpr int unsupported_format = status_numbered("unsupported_format", false);
inline constexpr int no_period = status_numbered("no_period", false);
inline constexpr int bad_option_value = status_numbered("bad_option_value", false);
}  // namespace exit_status

namespace usage_code {
inline constexpr int no_argument = status_numbered("no_argument", true);
inline constexpr int short_argument = status_numbered("short_argument", true);
inline constexpr int missing_begin = status_numbered("missing_begin", true);
inline constexpr int missing_end = status_numbered("missing_end", true);
inline constexpr int missing_quant = status_numbered("missing_quant", true);
inline constexpr int missing_trunc = status_numbered("missing_trunc", true);
inline constexpr int missing_length = status_numbered("missing_length", true);
inline constexpr int unknown_option = status_numbered("unknown_option", true);
}  // namespace usage_code

// The exit status of each fault.
constexpr int exit_status_for(read_fault kind) {
  switch (kind) {
    case read_fault::input_not_opened: return exit_status::input_not_opened;
    case read_fault::not_riff: return exit_status::not_riff;
    case read_fault::no_format_chunk: return exit_status::no_format_chunk;
    case read_fault::no_data_chunk: return exit_status::no_data_chunk;
    case read_fault::unsupported_format: return exit_status::unsupported_format;
    case read_fault::out_of_memory: return exit_status::out_of_memory;
    case read_fault::truncated_data: return exit_status::truncated_data;
  }
  return exit_status::truncated_data;
}

constexpr int exit_status_for(run_fault kind) {
  switch (kind) {
    case run_fault::bad_stretch: return exit_status::bad_stretch;
    case run_fault::output_failed: return exit_status::output_failed;
    case run_fault::bad_option_value: return exit_status::bad_option_value;
    case run_fault::no_period: return exit_status::no_period;
    case run_fault::out_of_memory: return exit_status::out_of_memory;
  }
  return exit_status::output_failed;
}

inline int exit_status_for(const run_failure& failure) {
  return std::visit([](auto kind) { return exit_status_for(kind); }, failure.kind);
}

}  // namespace partigen
