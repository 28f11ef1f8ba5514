#pragma once

#include "cli/run_io.hpp"

namespace partigen {

// The whole program: parses the command line, runs the stages in order,
// prints every message and returns the exit status. Never exits, so tests
// can run it in-process.
int partigen_main(int argc, const char* const* argv, const run_io& io = {});

}  // namespace partigen
