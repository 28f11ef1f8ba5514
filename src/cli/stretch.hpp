#pragma once

#include "cli/command_line.hpp"
#include "cli/run_failure.hpp"

#include <cstdint>

namespace partigen {

// The analysed stretch, both ends inclusive, in 64-bit so that no option
// value near the int32 limits can overflow.
struct sample_range {
  int64_t begin = 0;
  int64_t end = 0;
};

// The end of the stretch when none was given (end 0): begin + length when a
// length was given, else the last of `frames` sample frames, but at most
// frame longest_default - 1.
sample_range complete_stretch(const run_options& options, int64_t frames, int64_t longest_default);

// The same for the canonical header: frames of the data size taken as a
// signed value, at most 4096 of them. block_align must be nonzero.
sample_range complete_stretch(const run_options& options, uint32_t data_size, uint16_t block_align);

// Checks -q, -t and that the stretch lies inside the `samples` of the
// data; fails with the first failing check's message.
run_result<> check_region(const run_options& options, const sample_range& range, int64_t samples);

// check_region, and that the stretch makes 1 to 4096 analysis points:
// everything is checked before anything is analysed or written.
run_result<> check_stretch(const run_options& options, const sample_range& range, int64_t samples);

}  // namespace partigen
