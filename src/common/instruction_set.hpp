#pragma once

#include <string_view>

namespace partigen {

// The instruction sets that the kernels (the transform passes, the sums, the
// resynthesis and the sample decoding) are compiled for. Every variant gives
// the same bits; they differ only in speed.
enum class instruction_set { portable, avx2, avx512 };

inline constexpr instruction_set every_instruction_set[] = {instruction_set::portable, instruction_set::avx2,
                                                            instruction_set::avx512};

// Whether this build holds the variant and this processor can run it. The
// portable code is always there; the others only in x86-64 builds with the
// vector variants turned on.
bool instruction_set_usable(instruction_set set);

// The widest usable instruction set, found once.
instruction_set best_instruction_set();

std::string_view instruction_set_name(instruction_set set);

// The table of one family of kernels (a struct of function pointers) as
// compiled for one instruction set. The family's kernel source is compiled
// once per set (partigen_kernels() in CMakeLists.txt) and defines `table`
// for the set it is compiled for; the family's table header declares the
// tables of every set with PARTIGEN_KERNEL_TABLES.
template <class Table, instruction_set Set>
struct compiled_kernels {
  static const Table table;
};

// Declares the table of every instruction set for the family `Table`; a
// table header says this once, after its struct.
#define PARTIGEN_KERNEL_TABLES(Table)                                                     \
  template <>                                                                             \
  const Table compiled_kernels<Table, instruction_set::portable>::table;                  \
  template <>                                                                             \
  const Table compiled_kernels<Table, instruction_set::avx2>::table;                      \
  template <>                                                                             \
  const Table compiled_kernels<Table, instruction_set::avx512>::table

// The family's table for `set`, which must be usable. Only builds with the
// vector variants hold their tables.
template <class Table>
const Table& kernels_for(instruction_set set) {
#ifdef PARTIGEN_SIMD_VARIANTS
  switch (set) {
    case instruction_set::avx512: return compiled_kernels<Table, instruction_set::avx512>::table;
    case instruction_set::avx2: return compiled_kernels<Table, instruction_set::avx2>::table;
    case instruction_set::portable: break;
  }
#else
  (void)set;
#endif
  return compiled_kernels<Table, instruction_set::portable>::table;
}

// The family's table for the widest usable instruction set, found once.
template <class Table>
const Table& best_kernels() {
  static const Table& best = kernels_for<Table>(best_instruction_set());
  return best;
}

}  // namespace partigen
