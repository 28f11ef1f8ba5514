#include "analysis/ranks.hpp"

#include "analysis/fft.hpp"
#include "analysis/numeric.hpp"
#include "analysis/real_transform.hpp"
#include "analysis/spectral_window.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace partigen {

namespace {

// 65536 samples (1.4 s at 48 kHz, bins of 0.73 Hz) part ranks 8 cents
// apart from 400 Hz up and cost about a millisecond; a shorter steady part
// gives what it holds, down to 4096 samples.
constexpr int64_t longest_frame = 65536;
constexpr int64_t shortest_frame = 4096;
// Harmonics weighed: within this much of the strongest, and the first 64.
constexpr double strong_db = 35.0;
constexpr int32_t most_harmonics = 64;
// Where a harmonic's ranks are sought: within this many cents of it, and
// within this share of the harmonics' spacing, so that no neighbour's
// rank is taken for its own.
constexpr double reach_cents = 50.0;
constexpr double reach_share = 0.25;
// A rank's peak lies within this much of the harmonic's highest, and a dip
// this deep parts it from the next: shallower ripples are one partial.
constexpr double rank_db = 20.0;
constexpr double dip_db = 6.0;
// A harmonic split into more peaks than this is smeared (a vibrato, a
// tremolo, noise), not ranks.
constexpr std::size_t most_ranks = 4;
// Harmonics that must agree, how closely, and their least share of the
// harmonics split at all.
constexpr std::size_t least_agreeing = 3;
constexpr double agree_share = 0.1;
constexpr double agree_cents = 1.0;
constexpr double agreeing_part = 2.0 / 3.0;

// A harmonic of the long spectrum, between bins lo and hi.
struct harmonic_band {
  int64_t lo = 0;
  int64_t hi = 0;
  double top = 0.0;  // its highest level, dB
};

// The cents between the outer distinct peaks of a band, and how many
// there are.
struct band_split {
  std::size_t peaks = 0;
  double cents = 0.0;
};

band_split split_of(std::span<const double> level, const harmonic_band& band) {
  std::vector<int64_t> peaks;
  for (int64_t k = band.lo; k <= band.hi; ++k) {
    const double here = level[at(k)];
    if (here < band.top - rank_db || !(here > level[at(k - 1)] && here >= level[at(k + 1)])) continue;
    if (!peaks.empty()) {
      const int64_t before = peaks.back();
      const double dip = *std::min_element(level.begin() + before, level.begin() + k + 1);
      if (std::min(level[at(before)], here) - dip < dip_db) {
        if (here > level[at(before)]) peaks.back() = k;
        continue;
      }
    }
    peaks.push_back(k);
  }
  band_split split{peaks.size(), 0.0};
  if (peaks.size() < 2) return split;
  // The main lobe is near a parabola in the log of the power.
  const auto place = [&](int64_t k) {
    return static_cast<double>(k) + quadratic_peak(level[at(k - 1)], level[at(k)], level[at(k + 1)]).offset;
  };
  split.cents = 1200.0 * std::log2(place(peaks.back()) / place(peaks.front()));
  return split;
}

}  // namespace

double rank_spread(const sample_source& samples, const found_period& found) {
  if (found.steady_count < shortest_frame || !(found.period > 0.0)) return 0.0;
  const int64_t n = power_of_two_to(std::min(found.steady_count, longest_frame));
  // The multipliers the period search kept lie among the room its stages
  // gave back, which then holds no block as large as this transform's:
  // the heap would grow by as many pages again.
  let_go_of_multipliers();
  real_transform transform;
  const std::span<double> values = transform.values_room(static_cast<int32_t>(n));
  samples.read(found.steady_first + (found.steady_count - n) / 2, values);
  apply_blackman_harris(values);
  transform.forward_in_place();
  const double spacing = static_cast<double>(n) / found.period;  // bins between harmonics
  const double reach_ratio = std::exp2(reach_cents / 1200.0) - 1.0;
  std::vector<harmonic_band> bands;
  for (int32_t h = 1; h <= most_harmonics; ++h) {
    const double centre = h * spacing;
    const double reach = std::min(centre * reach_ratio, reach_share * spacing);
    const auto lo = std::max<int64_t>(1, static_cast<int64_t>(std::floor(centre - reach)));
    const auto hi = static_cast<int64_t>(std::ceil(centre + reach));
    if (hi > n / 2 - 2) break;
    bands.push_back({lo, hi, 0.0});
  }
  // The level of each bin a band reads (its own and the one beside either
  // end), in dB; the bins between the bands are never touched. It lies in
  // the transform's spare room, which the peak of a long recording's run
  // would otherwise have to find a quarter of a megabyte more for.
  const std::span<double> level = transform.spare_room().first(at(n / 2));
  std::size_t next = 0;
  transform.walk_bins([&](int32_t k, const cplx& z) {
    while (next < bands.size() && k > bands[next].hi + 1) ++next;
    if (next < bands.size() && k >= bands[next].lo - 1)
      level[at(k)] = 10.0 * std::log10(z.re * z.re + z.im * z.im + 1e-300);
  });
  double strongest = -1e300;
  for (harmonic_band& band : bands) {
    band.top = *std::max_element(level.begin() + band.lo, level.begin() + band.hi + 1);
    strongest = std::max(strongest, band.top);
  }

  std::size_t split_at_all = 0;
  std::vector<double> spans;
  for (const harmonic_band& band : bands) {
    if (band.top < strongest - strong_db) continue;
    const band_split split = split_of(level, band);
    if (split.peaks < 2) continue;
    ++split_at_all;
    if (split.peaks <= most_ranks) spans.push_back(split.cents);
  }
  if (spans.size() < least_agreeing) return 0.0;
  std::vector<double> sorted = spans;
  const double middle = upper_median(sorted);
  std::vector<double> agreeing;
  for (const double s : spans)
    if (std::fabs(s - middle) <= std::max(agree_cents, agree_share * middle)) agreeing.push_back(s);
  if (agreeing.size() < least_agreeing || static_cast<double>(agreeing.size()) < agreeing_part * static_cast<double>(split_at_all))
    return 0.0;
  return upper_median(agreeing);
}

}  // namespace partigen
