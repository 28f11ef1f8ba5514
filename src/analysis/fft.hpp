#pragma once

#include "analysis/complex.hpp"
#include "common/instruction_set.hpp"

#include <cstdint>

namespace partigen {

// Forward, unnormalised DFT of data[0..n-1] in natural order, by
// mixed-radix passes over the primes of fft_radices.hpp (2..37) plus one
// remainder factor. The passes alternate between `data` and `other`
// (distinct arrays of at least n entries each); the result lands in one of
// them, which is returned. The other holds what the last but one pass left. A length below 1 runs no
// pass and returns `data`. Uses the widest usable instruction set.
cplx* fft(cplx* data, cplx* other, int32_t n);

// fft() with a chosen instruction set, which must be usable.
cplx* fft_with(instruction_set set, cplx* data, cplx* other, int32_t n);

// Empties this thread's cache of multipliers (a length transformed again
// forms them anew, the second time it comes), giving their room back: for
// a caller about to take a block that the room the kept multipliers split
// would otherwise hold whole.
void let_go_of_multipliers();

}  // namespace partigen
