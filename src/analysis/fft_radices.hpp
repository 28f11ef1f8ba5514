#pragma once

#include <cstdint>

namespace partigen {

// The primes the transform has passes for, in ascending order. The
// transform's factor search walks them once, in order; whatever is left of
// a length after them is one remainder factor, whose pass costs its square.
// The cost model of transform_length.cpp reads the same table.
inline constexpr int32_t fft_radices[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};

static_assert(
    [] {
      int32_t last = 1;
      for (const int32_t p : fft_radices) {
        if (p <= last) return false;
        for (int32_t d = 2; d * d <= p; ++d)
          if (p % d == 0) return false;
        last = p;
      }
      return true;
    }(),
    "the factor search takes the radices as ascending primes");

}  // namespace partigen
