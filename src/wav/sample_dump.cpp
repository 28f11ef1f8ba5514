/*
 * Formats the samples in an index range as text lines, one per index, after clamping the range to
 * the indices the view holds.
 */
#include "wav/sample_dump.hpp"

#include <algorithm>
#include <cstdio>

namespace partigen {

std::string sample_dump(const sample_view& samples, int64_t begin, int64_t end) {
  const int64_t first = std::max<int64_t>(begin, 0);
  const int64_t last = std::min<int64_t>(end, samples.count() - 1);
  // Eight-bit values lie in 0..255 and fit three columns; signed 16-bit values need seven.
  const char* format = samples.eight_bit ? "%3lld: %3d\n" : "%3lld: %7d\n";
  std::string text;
  char line[48];
  for (int64_t i = first; i <= last; ++i) {
    const int length = std::snprintf(line, sizeof line, format, static_cast<long long>(i), samples.at(i));
    text.append(line, static_cast<std::size_t>(length));
  }
  return text;
}

}  // namespace partigen
