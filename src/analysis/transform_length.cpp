/*
 * Scores transform lengths by their multiply-adds and picks lengths by scanning upward from a
 * floor: the first with a usable cost, or the cheapest within 3%.
 */
#include "analysis/transform_length.hpp"

#include "analysis/fft_radices.hpp"

#include <algorithm>

namespace partigen {

int64_t transform_cost(int32_t n) {
  if (n < 1) return 0;
  int64_t passes = 0;  // the sum of p - 1
  int32_t rest = n;
  for (const int32_t p : fft_radices) {
    while (rest % p == 0) {
      rest /= p;
      passes += p - 1;
    }
  }
  // A factor left over that is not a radix gives 0; 12 = 2*2*3 gives passes 1+1+2 = 4, cost 48.
  return rest == 1 ? int64_t{n} * passes : 0;
}

int32_t smooth_length_from(int32_t at_least, int32_t most) {
  for (int32_t n = std::max(at_least, 1); n <= most; ++n)
    if (transform_cost(n) > 0 || n == 1) return n;
  return 0;
}

int32_t cheap_length_from(int32_t at_least, int32_t most) {
  const int32_t from = std::max(at_least, 1);
  // Done in 64 bits so from*3 cannot overflow; from 100 gives up to 103.
  const auto to = static_cast<int32_t>(std::min<int64_t>(most, int64_t{from} + int64_t{from} * 3 / 100));
  int32_t best = 0;
  int64_t least = 0;
  for (int32_t n = from; n <= to; ++n) {
    const int64_t cost = transform_cost(n);
    if ((cost > 0 || n == 1) && (best == 0 || cost < least)) {
      best = n;
      least = cost;
    }
  }
  return best != 0 ? best : smooth_length_from(from, most);
}

}  // namespace partigen
