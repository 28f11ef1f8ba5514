#pragma once

#include "cli/command_line.hpp"
#include "common/result.hpp"

namespace partigen {

// Applies one long option, given as its text after the leading "--" (for
// example "period=100.5"). Gives false for a name it does not know, and a
// failure that names the option and the value for a known one whose value
// is missing or bad.
result<bool> apply_long_option(const char* text, run_options& options);

}  // namespace partigen
