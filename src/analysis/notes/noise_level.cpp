/*
 * Takes the noise level as the level at the quietest tenth of the sounding frames, or -300 where
 * silent frames are common, where those quietest frames are mostly pitched, or where that level
 * lies too near the pitched frames' median.
 */
#include "analysis/notes/noise_level.hpp"

#include "analysis/numeric.hpp"

#include <algorithm>
#include <vector>

namespace partigen {

double noise_level_db(std::span<const judged_frame> frames, double under_notes_db) {
  std::size_t silent = 0;
  std::vector<judged_frame> sounding;
  std::vector<double> pitched_levels;
  for (const judged_frame& f : frames) {
    if (f.level_db <= -300.0) {
      ++silent;
      continue;
    }
    sounding.push_back(f);
    if (f.has_pitch) pitched_levels.push_back(f.level_db);
  }
  if (10 * silent >= frames.size() || sounding.empty()) return -300.0;
  // With no pitched frames the notes' level counts as 300 dB, so the test against it below never
  // refuses.
  const double notes_level = pitched_levels.empty() ? 300.0 : upper_median(std::span<double>(pitched_levels));
  const auto tenth = sounding.begin() + static_cast<std::ptrdiff_t>(sounding.size() / 10);
  std::nth_element(sounding.begin(), tenth, sounding.end(),
                   [](const judged_frame& a, const judged_frame& b) { return a.level_db < b.level_db; });
  // With 25 sounding frames, `tenth` is index 2 and the three quietest are judged; two pitched
  // among them (4 > 3) refuse the noise.
  const auto quietest = tenth + 1 - sounding.begin();
  const auto quietest_pitched = std::count_if(sounding.begin(), tenth + 1, [](const judged_frame& f) { return f.has_pitch; });
  if (2 * quietest_pitched > quietest || tenth->level_db > notes_level - under_notes_db) return -300.0;
  return tenth->level_db;
}

}  // namespace partigen
