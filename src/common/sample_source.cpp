/*
 * Gives every sample source a read that copies into a new vector of the count asked for, and lets
 * samples already in memory act as a source.
 */
#include "common/sample_source.hpp"

#include <algorithm>
#include <cassert>
#include <cstddef>

namespace partigen {

std::vector<double> sample_source::values(int64_t first, int64_t count) const {
  std::vector<double> out(static_cast<std::size_t>(count));
  read(first, out);
  return out;
}

void sample_span::read(int64_t first, std::span<double> out) const {
  // The bounds are checked only where assertions are compiled in; otherwise the caller must keep
  // first and the size within the samples.
  assert(first >= 0 && first + static_cast<int64_t>(out.size()) <= size());
  std::copy_n(samples_.begin() + static_cast<std::ptrdiff_t>(first), out.size(), out.begin());
}

}  // namespace partigen
