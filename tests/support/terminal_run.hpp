#pragma once

#include "support/run_program.hpp"

#include <filesystem>
#include <string>
#include <vector>

// Runs the built partigen as run_partigen does, but with its standard
// error on a pseudo-terminal, as a person at a terminal sees it; standard
// output still goes to a file. The terminal's line endings come back as
// "\n".
program_result run_partigen_on_terminal(const std::vector<std::string>& args, const std::filesystem::path& dir);
