/*
 * Reports which vector variants of the kernels this build and processor can run, picks the widest
 * of them once, and names each set.
 */
#include "common/instruction_set.hpp"

namespace partigen {

bool instruction_set_usable(instruction_set set) {
  switch (set) {
    case instruction_set::portable: return true;
#ifdef PARTIGEN_SIMD_VARIANTS
    // The GCC and Clang builtin that asks the running processor. These cases are compiled only
    // when the build holds the vector variants.
    case instruction_set::avx2: return __builtin_cpu_supports("avx2") != 0;
    case instruction_set::avx512: return __builtin_cpu_supports("avx512f") != 0;
#else
    case instruction_set::avx2:
    case instruction_set::avx512: return false;
#endif
  }
  return false;
}

instruction_set best_instruction_set() {
  // A function-local static, so the processor is probed only on the first call. The language makes
  // that first initialisation thread-safe. The order avx512, then avx2, then portable lets the
  // widest usable set win.
  static const instruction_set best = instruction_set_usable(instruction_set::avx512) ? instruction_set::avx512
                                      : instruction_set_usable(instruction_set::avx2) ? instruction_set::avx2
                                                                                      : instruction_set::portable;
  return best;
}

std::string_view instruction_set_name(instruction_set set) {
  switch (set) {
    case instruction_set::portable: return "portable";
    case instruction_set::avx2: return "avx2";
    case instruction_set::avx512: return "avx512";
  }
  // Reached only for a value that is none of the enumerators.
  return "unknown";
}

}  // namespace partigen
