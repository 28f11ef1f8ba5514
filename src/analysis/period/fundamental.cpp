#include "analysis/period/fundamental.hpp"

#include "analysis/real_transform.hpp"
#include "analysis/spectral_window.hpp"

#include "analysis/complex.hpp"
#include "analysis/fft.hpp"
#include "analysis/period/basics.hpp"
#include "analysis/period/contour.hpp"
#include "analysis/period/lines.hpp"

#include <algorithm>
#include <cmath>

namespace partigen {

namespace period_stages {

namespace {

// The floor below the strongest peak: what lies lower is no partial.
constexpr double floor_db = 40.0;
// A peak stands this far above the spectrum around it.
constexpr double least_prominence_db = 6.0;
// A peak is the highest within this share of its frequency either way.
constexpr double peak_reach = 0.015;
constexpr int32_t most_frames = 8;
// Harmonics looked for at most, and peaks weighed: the lowest, where the
// partials of a tone under vibrato are still apart (higher up they merge,
// and their peaks lie anywhere).
constexpr int most_harmonics = 200;
constexpr std::size_t peaks_weighed = 30;
// Candidates are peaks over 1 to this.
constexpr int most_divisor = 40;
// What a harmonic missing from the series costs, as a share of them all.
constexpr double missing_cost = 0.5;
// Candidates more than 50 cents apart are distinct pitches.
constexpr double distinct_cents = 50.0;
// The score's lead over the rival at which the reading is sure.
constexpr double sure_lead = 0.25;
// A refused tone is read again near the fundamental only where the series
// accounts for most of the partials.
constexpr double clear_series = 0.7;
// ... and taken from the series alone, where the search finds no period
// near it, only where it accounts for nearly all of them.
constexpr double sure_series = 0.9;
constexpr double sure_alone = 0.75;
// An unsure reading stands only where its series accounts for at least
// this share of the partials.
constexpr double most_explained = 0.5;
// The search is asked again within this factor of the fundamental.
constexpr double research_reach = 1.07;
// The stretch of partials (f_k = k f sqrt(1 + B k^2)) that the series may
// follow: a piano's low strings have B near 1e-4, its high ones 1e-3.
constexpr double largest_stretch = 1e-3;

// How far from harmonic k (in harmonics) a peak may lie and still be it:
// 3 % of its frequency (half a semitone: a vibrato's smear, a stretch), and
// at most a quarter of a harmonic, so that a peak between two harmonics is
// neither.
double reach_at(int k) { return std::min(0.25, 0.03 * static_cast<double>(k)); }

double cents_between(double a, double b) { return 1200.0 * std::log2(a / b); }

// The series of f with stretch B: which harmonic a peak is, or 0.
int harmonic_of(double peak, double f, double stretch) {
  // Harmonic k of the stretched series lies at k f sqrt(1 + B k^2); the
  // nearest is found from the plain ratio, then checked at its own place.
  const double ratio = peak / f;
  int k = static_cast<int>(std::lround(ratio));
  if (stretch > 0.0) {
    // The stretched place of k moves up; step down while that brings it nearer.
    while (k > 1 && std::fabs(ratio - (k - 1) * std::sqrt(1.0 + stretch * (k - 1) * (k - 1))) <
                        std::fabs(ratio - k * std::sqrt(1.0 + stretch * k * k)))
      --k;
  }
  if (k < 1 || k > most_harmonics) return 0;
  const double place = k * std::sqrt(1.0 + stretch * k * k);
  return std::fabs(ratio - place) <= reach_at(k) ? k : 0;
}

// The partials of a pitch that moves by `excursion` (a share of its
// frequency, from its lowest to its highest) sweep over their neighbours
// from harmonic 1 / excursion up: there they merge, and their peaks lie
// anywhere. Only the peaks below (and 8 harmonics at least) are weighed.
double ceiling_of(double f, double excursion) {
  return excursion > 0.0 ? f * std::max(8.0, 1.0 / excursion) : 1.0;
}

// Whether a peak is the alias, folded at half the rate, of one of the first
// most_folded harmonics of f, for a period of at most 64 samples (as the search
// weighs them): a waveform made without regard to the rate folds its
// harmonics back, and so a line between the harmonics is no sign of
// another pitch. Within a thousandth of the rate, since an alias lies
// anywhere between the harmonics.
bool is_alias(double peak, double f) {
  if (f < 1.0 / 64.0) return false;
  for (auto k = static_cast<int>(std::ceil(0.5 / f)); k <= most_folded; ++k) {
    const double above = static_cast<double>(k) * f;
    if (std::fabs(std::fabs(above - std::round(above)) - peak) <= 0.001) return true;
  }
  return false;
}

// The weight of the peaks below the ceiling that the plain series of f
// holds, over the weight of them all.
double explained_share(const std::vector<spectral_peak>& peaks, double f, double excursion) {
  double total = 0.0;
  double explained = 0.0;
  for (const spectral_peak& p : peaks) {
    if (p.frequency > ceiling_of(f, excursion)) break;
    total += p.weight;
    if (harmonic_of(p.frequency, f, 0.0) != 0 || is_alias(p.frequency, f)) explained += p.weight;
  }
  return total > 0.0 ? explained / total : 0.0;
}

double score_with_stretch(const std::vector<spectral_peak>& peaks, double f, double stretch, double excursion) {
  double total = 0.0;
  double explained = 0.0;
  double top = 0.0;
  const double ceiling = ceiling_of(f, excursion);
  std::vector<bool> present(most_harmonics + 1, false);
  for (const spectral_peak& p : peaks) {
    if (p.frequency > ceiling) break;
    total += p.weight;
    top = std::max(top, p.frequency);
    const int k = harmonic_of(p.frequency, f, stretch);
    if (k == 0) {
      if (is_alias(p.frequency, f)) explained += p.weight;
      continue;
    }
    explained += p.weight;
    if (k <= most_harmonics) present[static_cast<std::size_t>(k)] = true;
  }
  if (total <= 0.0) return 0.0;
  int expected = 0;
  int missing = 0;
  for (int k = 1; k <= most_harmonics; ++k) {
    if (k * std::sqrt(1.0 + stretch * k * k) * f > top + reach_at(k) * f) break;
    ++expected;
    if (!present[static_cast<std::size_t>(k)]) ++missing;
  }
  const double missing_share = expected > 0 ? static_cast<double>(missing) / expected : 1.0;
  return explained / total - missing_cost * missing_share;
}

// B fitted to the peaks the plain series of f holds among its first 16
// harmonics, where a stretch has not yet moved a partial off its harmonic.
double fitted_stretch(const std::vector<spectral_peak>& peaks, double f, double excursion) {
  double num = 0.0;
  double den = 0.0;
  for (const spectral_peak& p : peaks) {
    if (p.frequency > ceiling_of(f, excursion)) break;
    const int k = harmonic_of(p.frequency, f, 0.0);
    if (k < 2 || k > 16) continue;
    const double r = p.frequency / (k * f);
    const double kk = static_cast<double>(k) * k;
    num += p.weight * (r * r - 1.0) * kk;
    den += p.weight * kk * kk;
  }
  return den > 0.0 ? std::clamp(num / den, 0.0, largest_stretch) : 0.0;
}

// The first partial of the series of f that the peaks hold, by least
// squares over its first 16 harmonics: f, where the partials are not
// stretched; a little above it where they are.
double fitted_fundamental(const std::vector<spectral_peak>& peaks, double f, double excursion) {
  const double fitted = fitted_stretch(peaks, f, excursion);
  const double stretch =
      score_with_stretch(peaks, f, fitted, excursion) > score_with_stretch(peaks, f, 0.0, excursion) ? fitted : 0.0;
  double num = 0.0;
  double den = 0.0;
  for (const spectral_peak& p : peaks) {
    if (p.frequency > ceiling_of(f, excursion)) break;
    const int k = harmonic_of(p.frequency, f, stretch);
    if (k < 1 || k > 16) continue;
    const double place = k * std::sqrt(1.0 + stretch * k * k);
    num += p.weight * p.frequency * place;
    den += p.weight * place * place;
  }
  return den > 0.0 ? num / den * std::sqrt(1.0 + stretch) : f;
}

period_search ambiguous(double likelier, double other) { return period_refusal{no_period::ambiguous, {likelier, other}}; }

}  // namespace

double confidence_of(double lead) { return std::clamp(0.5 + lead / (2.0 * sure_lead), 0.0, 1.0); }

std::vector<spectral_peak> spectral_peaks(const region_signal& x, region_part part, int32_t frame) {
  std::vector<spectral_peak> peaks;
  if (frame < 16 || part.count < frame) return peaks;
  const int32_t half = frame / 2;
  // The Blackman-Harris window's side lobes lie below the floor, so that no
  // side lobe of a strong partial counts as a peak.
  const int64_t frames = std::clamp<int64_t>((part.count - frame) / half + 1, 1, most_frames);
  std::vector<double> power(at(half), 0.0);
  real_transform transform;
  // Formed once for the frames, all of one length.
  const blackman_harris_window window(at(frame));
  for (int64_t i = 0; i < frames; ++i) {
    const int64_t from = part.first + (frames > 1 ? i * (part.count - frame) / (frames - 1) : (part.count - frame) / 2);
    // Read straight into the transform's room: no copy, no room besides.
    const std::span<double> samples = transform.values_room(frame);
    x.copy(from, samples);
    window.apply(samples);
    transform.forward_in_place();
    transform.walk_bins([&](int32_t k, const cplx& z) { power[at(k)] += z.re * z.re + z.im * z.im; });
  }
  std::vector<double> level(at(half));
  for (int32_t k = 0; k < half; ++k) level[at(k)] = 10.0 * std::log10(power[at(k)] + 1e-300);
  const double top = *std::max_element(level.begin() + 2, level.end());
  const double floor = top - floor_db;
  for (int32_t k = 2; k + 1 < half; ++k) {
    const double here = level[at(k)];
    if (here < floor) continue;
    const auto around = std::max<int32_t>(4, static_cast<int32_t>(std::lround(peak_reach * k)));
    const int32_t lo = std::max(1, k - around);
    const int32_t hi = std::min(half - 1, k + around);
    bool highest = true;
    for (int32_t j = lo; j <= hi && highest; ++j)
      highest = j < k ? level[at(j)] < here : level[at(j)] <= here;
    if (!highest) continue;
    double low = here;
    for (int32_t j = std::max(1, k - 2 * around); j <= std::min(half - 1, k + 2 * around); ++j)
      low = std::min(low, level[at(j)]);
    if (here - low < least_prominence_db) continue;
    // The main lobe is near a parabola in the log of the power.
    const double a = level[at(k - 1)];
    const double c = level[at(k + 1)];
    peaks.push_back({(k + quadratic_peak(a, here, c).offset) / frame, std::pow(10.0, (here - top) / 20.0)});
    if (peaks.size() == peaks_weighed) break;
  }
  return peaks;
}

double harmonic_score(const std::vector<spectral_peak>& peaks, double f, double excursion) {
  if (!(f > 0.0)) return 0.0;
  const double plain = score_with_stretch(peaks, f, 0.0, excursion);
  const double stretch = fitted_stretch(peaks, f, excursion);
  return stretch > 0.0 ? std::max(plain, score_with_stretch(peaks, f, stretch, excursion)) : plain;
}

fundamental_verdict weigh_fundamental(const std::vector<spectral_peak>& peaks, double found, double excursion,
                                      double lowest, double highest) {
  fundamental_verdict out;
  if (peaks.empty()) return out;
  std::vector<double> sources;
  std::vector<spectral_peak> by_weight = peaks;
  std::stable_sort(by_weight.begin(), by_weight.end(),
                   [](const spectral_peak& a, const spectral_peak& b) { return a.weight > b.weight; });
  for (std::size_t i = 0; i < by_weight.size() && i < 10; ++i) sources.push_back(by_weight[i].frequency);
  for (std::size_t i = 0; i < peaks.size() && i < 5; ++i) sources.push_back(peaks[i].frequency);
  std::vector<double> candidates;
  for (const double s : sources)
    for (int n = 1; n <= most_divisor && s / n >= lowest; ++n) candidates.push_back(s / n);
  if (found > 0.0) {
    for (int n = 1; n <= most_divisor && found / n >= lowest; ++n) candidates.push_back(found / n);
    for (const double m : {2.0, 3.0, 4.0, 1.5, 2.0 / 3.0}) candidates.push_back(found * m);
  }
  std::vector<std::pair<double, double>> scored;  // frequency, score
  for (const double c : candidates)
    if (c >= lowest && c <= highest) scored.emplace_back(c, harmonic_score(peaks, c, excursion));
  if (scored.empty()) return out;
  // Candidates within 50 cents of one another are one pitch, at its best
  // score; of the pitches that score about as well as the best, the
  // highest: a fraction of the fundamental accounts for every peak it does.
  std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<std::pair<double, double>> pitches;
  for (const auto& c : scored) {
    bool known = false;
    for (const auto& p : pitches) known = known || std::fabs(cents_between(c.first, p.first)) <= distinct_cents;
    if (!known) pitches.push_back(c);
  }
  const double best_score = pitches.front().second;
  for (const auto& [f, s] : pitches)
    if (s >= best_score - 0.01 && f > out.frequency) {
      out.frequency = f;
      out.score = s;
    }
  out.rival_score = 0.0;
  for (const auto& [f, s] : pitches)
    if (f != out.frequency) {
      out.rival = f;
      out.rival_score = s;
      break;
    }
  for (const auto& [f, s] : scored)
    if (found > 0.0 && std::fabs(cents_between(f, found)) <= distinct_cents) {
      out.found_score = s;
      break;
    }
  out.confidence = confidence_of(out.score - out.rival_score);
  out.frequency = fitted_fundamental(peaks, out.frequency, excursion);
  return out;
}

period_search settle_fundamental(const sample_source& samples, double sample_rate, int64_t first, int64_t last,
                                 const period_limits& limits, const region_outline& whole,
                                 const period_searcher& search) {
  period_search s = search(limits);
  if (!s && s.error().reason != no_period::noise && s.error().reason != no_period::unsteady &&
      s.error().reason != no_period::inharmonic)
    return s;
  first = std::max<int64_t>(first, 0);
  last = std::min(last, samples.size() - 1);
  const int64_t n = last - first + 1;
  if (n <= 0 || !(sample_rate > 0.0)) return s;
  if (whole.silent) return s;
  const region_signal x(samples, first, n, whole.mean);
  const region_part part =
      s ? region_part{s->steady_first - first, s->steady_count}
              : loud_part(x, std::clamp<int64_t>(static_cast<int64_t>(sample_rate / 25.0), 1, n));
  // Frames of about a third of a second resolve harmonics 8 bins apart down
  // to about 25 Hz; a shorter part takes the longest frame it holds.
  int32_t frame = 1024;
  while (frame * 2 <= part.count && frame * 2 <= std::clamp(sample_rate / 3.0, 2048.0, 16384.0)) frame *= 2;
  if (frame > part.count) return s;
  const double resolved = 8.0 / frame;
  const double found = s ? 1.0 / s->period : 0.0;
  if (s && found < resolved) return s;
  // A period whose lines hold aliases of its harmonics was weighed against
  // its multiples with them (the lines of the period heard): a lower series
  // made of those aliases does not overrule it.
  const bool aliased = s && s->aliases_held;
  const double lowest = std::max({resolved, 1.0 / limits.longest_period, limits.lowest_frequency / sample_rate});
  const double highest = std::min({0.45, 1.0 / limits.shortest_period, limits.highest_frequency / sample_rate});
  const double excursion = s ? std::exp2(s->spread_cents / 1200.0) - 1.0 : 0.0;
  const std::vector<spectral_peak> peaks = spectral_peaks(x, part, frame);
  const fundamental_verdict v = weigh_fundamental(peaks, found, excursion, lowest, highest);
  if (v.frequency <= 0.0) return s;
  // A pitch that swings widely (a vibrato of a semitone spreads 200 cents)
  // is one pitch wherever within its own swing the sieve puts it.
  const double same_pitch = s ? std::max(distinct_cents, 0.5 * s->spread_cents) : distinct_cents;
  if (s && std::fabs(cents_between(found, v.frequency)) <= same_pitch) {
    s->confidence = v.confidence;
    if (v.confidence < least_confidence) return ambiguous(s->period, 1.0 / v.rival);
    return s;
  }
  if (s) {
    // The search's pitch stands unless the series of another accounts for
    // the partials decisively better; it is as sure as its lead.
    const double lead = v.score - v.found_score;
    const bool decisive =
        !(aliased && v.frequency < found) &&
        ((v.score >= sure_series && lead >= sure_lead) || (v.score >= clear_series && lead >= 2.0 * sure_lead));
    if (!decisive) {
      s->confidence = confidence_of(v.found_score - v.score);
      // Another pitch scores better where most of the search's harmonics
      // are missing (a residue of high neighbours, say); but where the
      // search's series holds lines that the other's does not, the lines
      // need the search's period.
      if (explained_share(peaks, found, excursion) >= explained_share(peaks, v.frequency, excursion) + 0.01 ||
          (aliased && v.frequency < found))
        s->confidence = std::max(s->confidence, 0.5);
      // A reading this unsure is refused, naming both pitches, where the
      // other's series is clear, or where the search's own accounts for
      // less than half of the partials: a harmonic near the thirtieth under
      // a wide vibrato, or a drum, must not come out as a pitch. A series
      // that accounts for most of them (a waveform's harmonics among its
      // aliases) stands.
      if (s->confidence < least_confidence && (v.score >= sure_series || v.found_score < most_explained))
        return ambiguous(s->period, 1.0 / v.frequency);
      return s;
    }
  } else if (v.score < clear_series || v.confidence < least_confidence) {
    return s;
  }
  period_limits near = limits;
  near.shortest_period = std::max(limits.shortest_period, 1.0 / (v.frequency * research_reach));
  near.longest_period = std::min(limits.longest_period, research_reach / v.frequency);
  period_search again = search(near);
  if (again) {
    again->confidence = v.confidence;
    return again;
  }
  if (s) return ambiguous(1.0 / v.frequency, s->period);
  // A tone whose partials form a clear series that the correlation cannot
  // follow (partials stretched far enough that no two periods are alike):
  // the series gives the period, laid every period over the part.
  // The rule for a pitch that moves holds here too: the pitch must be
  // followed over the part, within 250 cents and a semitone of drift.
  if (v.score < sure_series || v.confidence < sure_alone) return s;
  const std::optional<phase_track> track =
      follow_moving_pitch(x, part, 1.0 / v.frequency, std::min(limits.longest_period, 0.5 * static_cast<double>(part.count)), sample_rate);
  // Partials stretched far enough that the lowest harmonics do not repeat
  // alike cannot be followed either; where the search found no tone that
  // glides, the series stands alone, its pitch taken as steady.
  if (!track && s.error().reason == no_period::unsteady) return s;
  found_period taken;
  taken.period = 1.0 / v.frequency;
  if (track) {
    taken.spread_cents = track->motion.spread_cents;
    taken.vibrato_rate = track->motion.vibrato_rate;
  }
  taken.steady_first = first + part.first;
  taken.steady_count = part.count;
  taken.confidence = v.confidence;
  return taken;
}

}  // namespace period_stages

}  // namespace partigen
