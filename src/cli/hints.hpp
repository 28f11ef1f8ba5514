#pragma once

#include "cli/command_line.hpp"
#include "cli/run_io.hpp"
#include "cli/usage.hpp"
#include "output/run_summary.hpp"

#include <optional>
#include <string>

namespace partigen {

// Hints are for a person at a terminal: scripts and tests, whose standard
// error is a file or a pipe, see the same bytes as ever. Each hint is one
// line that starts "hint: ".

// Whether the run's standard error is a terminal.
bool hints_wanted(const run_io& io);

// The hints for a command line that did not parse: a value written after a
// space (-b 1000), or no argument at all.
std::string usage_hints(int argc, const char* const* argv, std::optional<usage_fault> kind);

// The hints after a run of one input, from what the `run` read and its
// status: options written after the input, arguments that were ignored, a
// plain run that took a stretch of a longer recording as one period, or a
// file that only the long options read.
std::string run_hints(int argc, const char* const* argv, const command_line& line, const run_summary& run);

}  // namespace partigen
