#pragma once

#include "common/instruction_set.hpp"

#include <cstdint>

namespace partigen {

// The kernels of the fast resynthesis, compiled once per instruction set
// from resynthesis_kernels.cpp.
struct resynthesis_kernels {
  // The scaled values sum * 32767 / total of samples first .. first +
  // length - 1 of `periods` periods in `count` samples, by the recurrence
  // of resynthesis_kernels.cpp, several samples at a time. magnitude[h] is
  // harmonic h for h < points (later harmonics are silent); total is not 0;
  // length is at most resynthesis_block_length. The values may differ from
  // those of resynthesis_value by up to resynthesis_recheck_distance, so the
  // caller recomputes those near an integer.
  void (*scaled_values)(const double* magnitude, int32_t points, int32_t trunc, double total, int32_t first,
                        int32_t length, int32_t count, int32_t periods, double* values);
};

PARTIGEN_KERNEL_TABLES(resynthesis_kernels);

}  // namespace partigen
