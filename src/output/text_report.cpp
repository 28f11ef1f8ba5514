#include "output/text_report.hpp"

#include <cstdio>

namespace partigen {

std::string point_listing(const analysis_points& points) {
  std::string text = "function:\n";
  char line[512];  // a sum of up to 2^31 samples of 16 bits needs 20 digits
  for (int32_t i = 0; i < points.count; ++i) {
    std::snprintf(line, sizeof line, "%14.6lf\n", points.sum[static_cast<std::size_t>(i)]);
    text += line;
  }
  return text;
}

std::string harmonic_table(const spectrum& s, int32_t trunc) {
  std::string table = "harmonics:\n";
  char entry[32];
  for (int32_t h = 1; h <= trunc; ++h) {
    std::snprintf(entry, sizeof entry, "%5d:%3d", h, harmonic_level(s, h));
    table += entry;
    if (h % 8 == 0) table += '\n';
  }
  if (trunc % 8 != 0) table += '\n';
  return table;
}

}  // namespace partigen
