#pragma once

#include <string_view>

namespace partigen {

// The instruction sets that the transform and the resynthesis are compiled
// for. Every variant gives the same bits; they differ only in speed.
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

}  // namespace partigen
