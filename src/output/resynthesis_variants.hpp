#pragma once

#include <cstdint>

namespace partigen {

// The scaled values sum * 32767 / total of samples first .. first + length - 1
// of `periods` periods in `count` samples, by the fast recurrence of
// resynthesis_lanes.hpp, several samples at a time. magnitude[h] is harmonic
// h for h < points (later harmonics are silent); total is not 0; length is at
// most resynthesis_block_length. The values may differ from those of
// resynthesis_value by up to resynthesis_recheck_distance, so the caller
// recomputes those near an integer. The AVX2 and AVX-512 variants exist only
// where the build holds them, and may only run where
// instruction_set_usable() says so.
namespace resynthesis_portable {
void scaled_values(const double* magnitude, int32_t points, int32_t trunc, double total, int32_t first, int32_t length,
                   int32_t count, int32_t periods, double* values);
}
namespace resynthesis_avx2 {
void scaled_values(const double* magnitude, int32_t points, int32_t trunc, double total, int32_t first, int32_t length,
                   int32_t count, int32_t periods, double* values);
}
namespace resynthesis_avx512 {
void scaled_values(const double* magnitude, int32_t points, int32_t trunc, double total, int32_t first, int32_t length,
                   int32_t count, int32_t periods, double* values);
}

}  // namespace partigen
