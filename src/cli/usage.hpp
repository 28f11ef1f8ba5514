#pragma once

#include "common/result.hpp"

#include <string>

// The usage error for one of the usage faults: the usage text, the hint
// and "code N", where N is also the exit status.
failure usage_failure(fault kind);

// The help screen, for standard error.
std::string help_text();
