#pragma once

#include "common/result.hpp"

#include <string>

namespace partigen {

// The usage error for one of the usage faults: the usage text, the hint
// and "code N", where N is also the exit status.
failure usage_failure(fault kind);

// The short help screen of -h, for standard error.
std::string help_text();

// The full help screen of --help, every option with the long ones, for
// standard output.
std::string full_help_text();

// The version line of --version, for standard output.
std::string version_text();

}  // namespace partigen
