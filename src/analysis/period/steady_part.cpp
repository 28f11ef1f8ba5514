#include "analysis/period/steady_part.hpp"

#include "analysis/period/lag_correlation.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace partigen {

namespace period_stages {

region_part level_steady_part(const region_signal& x, region_part within, double period, double sample_rate) {
  const double per_frame = std::max(1.0, std::ceil(0.01 * sample_rate / period));
  const auto frame = std::max<int64_t>(1, std::llround(per_frame * period));
  const int64_t frames = within.count / frame;
  if (frames < 3) return within;
  std::vector<double> level(at(frames));
  for (int64_t f = 0; f < frames; ++f) level[at(f)] = level_db(x, within.first + f * frame, frame);
  const double top = *std::max_element(level.begin(), level.end());
  const double allowed = 0.5 * (static_cast<double>(frame) / sample_rate) / 0.01;
  auto steady = [&](int64_t f) {
    if (level[at(f)] < top - 24.0) return false;
    if (f > 0 && std::fabs(level[at(f)] - level[at(f - 1)]) > allowed) return false;
    if (f + 1 < frames && std::fabs(level[at(f + 1)] - level[at(f)]) > allowed) return false;
    return true;
  };
  int64_t best_first = 0;
  int64_t best_count = 0;
  for (int64_t f = 0; f < frames;) {
    if (!steady(f)) {
      ++f;
      continue;
    }
    int64_t g = f;
    while (g < frames && steady(g)) ++g;
    if (g - f > best_count) {
      best_first = f;
      best_count = g - f;
    }
    f = g;
  }
  if (best_count < 2) return within;
  const int64_t first = within.first + best_first * frame;
  // The last steady frame runs on to the end of `within` when it is the last
  // frame: the remainder too short for a frame belongs with it.
  const int64_t end = best_first + best_count == frames ? within.first + within.count
                                                        : within.first + (best_first + best_count) * frame;
  return {first, end - first};
}

std::optional<region_part> steady_part(const region_signal& x, region_part pitched, double period, double sample_rate) {
  // A level that holds only here and there (notes beating, a tremolo)
  // leaves the whole run as the steady part: the test of the period at a
  // long lag then sees whether the period holds over it.
  region_part steady = level_steady_part(x, pitched, period, sample_rate);
  const int64_t least = 2 * ceil_to_int(period) + 2 * reach + 8;
  if (steady.count < pitched.count / 4) steady = pitched;
  if (steady.count < least) steady = pitched;
  if (steady.count < least) steady = {0, x.size()};
  if (steady.count < least) return std::nullopt;
  return steady;
}

region_part trim_to_period(const region_signal& x, region_part part, double period, double periodicity,
                       double sample_rate) {
  const double per_frame = std::max(1.0, std::ceil(0.01 * sample_rate / period));
  const auto frame = std::max<int64_t>(1, std::llround(per_frame * period));
  const int64_t lag_room = ceil_to_int(period) + 2 * reach + 2;
  const double allowed = 3.0 * (1.0 - periodicity) + 0.02;
  sample_buffer window;
  auto repeats = [&](int64_t from) {
    x.copy(from - reach, frame + ceil_to_int(period) + 2 * reach + 1, window);
    return 1.0 - correlation_at(window, reach, frame, period) <= allowed;
  };
  int64_t first = part.first;
  int64_t end = part.first + part.count;
  const int64_t keep = part.count / 2;
  while (end - first - frame >= keep && end - first >= frame + lag_room && !repeats(first + reach)) first += frame;
  while (end - first - frame >= keep && end - first >= frame + lag_room && !repeats(end - frame - lag_room + reach))
    end -= frame;
  return {first, end - first};
}

}  // namespace period_stages

}  // namespace partigen
