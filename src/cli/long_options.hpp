#pragma once

#include "cli/command_line.hpp"
#include "cli/run_failure.hpp"

#include <string_view>

namespace partigen {

// Applies one long option, given as its text after the leading "--" (for
// example "period=100.5"). Gives false for a name it does not know, and a
// failure that names the option and the value for a known one whose value
// is missing or bad.
run_result<bool> apply_long_option(const char* text, run_options& options);

// Every long option's name, those the parser reads itself (--each, --help,
// --version) included, and whether it takes a value after "=".
struct long_option_name {
  std::string_view name;
  bool takes_value;
};
inline constexpr long_option_name long_option_names[] = {
    {"auto", false},  {"period", true}, {"frequency", true}, {"exact", false}, {"any-wav", false},
    {"channel", true}, {"json", false},  {"out", true},       {"plot", true},   {"each", false},
    {"jobs", true},    {"help", false},  {"version", false},
};

}  // namespace partigen
