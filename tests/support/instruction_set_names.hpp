#pragma once

#include "common/instruction_set.hpp"

#include <ostream>

using namespace partigen;

// Instruction sets print by name in test listings and messages, not as bytes.
inline void PrintTo(instruction_set set, std::ostream* out) { *out << instruction_set_name(set); }
