#pragma once

#include <optional>
#include <string>

namespace partigen {

// Every way the command line itself can be misused.
enum class usage_fault {
  no_argument,
  short_argument,
  missing_begin,
  missing_end,
  missing_quant,
  missing_trunc,
  missing_length,
  unknown_option,
};

// The usage code of each misuse, which is also the exit status.
int usage_code_for(usage_fault kind);

// Why a command line cannot run: a misuse, or a value that an option
// cannot take (exit status bad_option_value). The message is the whole
// text to print.
struct command_line_error {
  std::optional<usage_fault> usage;
  std::string message;
};

// The usage error for a misuse: the usage text, the hint and "code N".
command_line_error usage_failure(usage_fault kind);

// The exit status of a command line that cannot run.
int exit_status_for(const command_line_error& error);

// The short help screen of -h, for standard error.
std::string help_text();

// The full help screen of --help, every option with the long ones, for
// standard output.
std::string full_help_text();

// The version line of --version, for standard output.
std::string version_text();

}  // namespace partigen
