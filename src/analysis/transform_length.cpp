#include "analysis/transform_length.hpp"

#include <algorithm>

namespace {

bool smooth(int32_t n) {
  for (const int32_t p : {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37})
    while (n % p == 0) n /= p;
  return n == 1;
}

}  // namespace

int32_t smooth_length_from(int32_t at_least, int32_t most) {
  for (int32_t n = std::max(at_least, 1); n <= most; ++n)
    if (smooth(n)) return n;
  return 0;
}
