/*
 * Formats the plain-text listings of a run: the analysis points one to a line, and the harmonic
 * levels eight to a line, each returned as a whole string.
 */
#include "output/text_report.hpp"

#include <cstdio>

namespace partigen {

std::string point_listing(const analysis_points& points) {
  std::string text = "function:\n";
  char line[512];  // a sum of up to 2^31 samples of 16 bits needs 20 digits
  for (int32_t i = 0; i < points.count; ++i) {
    std::snprintf(line, sizeof line, "%14.6lf\n", points.value[static_cast<std::size_t>(i)]);
    text += line;
  }
  return text;
}

std::string harmonic_table(std::span<const int> levels, int32_t trunc) {
  std::string table = "harmonics:\n";
  char entry[32];
  std::size_t h = 0;
  for (const int level : levels) {
    ++h;
    std::snprintf(entry, sizeof entry, "%5zu:%3d", h, level);
    table += entry;
    if (h % 8 == 0) table += '\n';
  }
  // The final line break follows trunc, not the number of levels: with trunc levels, each line
  // ends exactly once.
  if (trunc % 8 != 0) table += '\n';
  return table;
}

}  // namespace partigen
