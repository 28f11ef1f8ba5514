#include "analysis/tone.hpp"

#include "analysis/numeric.hpp"
#include "analysis/partials.hpp"
#include "analysis/ranks.hpp"
#include "analysis/stretch_analysis.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace partigen {

namespace {

tone_failure failed(tone_failure::kind what, no_period reason, double period) { return {what, reason, period, {}}; }

// The period the search finds, or where a hint is given, the one it finds
// near the hint.
result<found_period, tone_failure> search_period(const sample_source& samples, double sample_rate, int64_t first,
                                                 int64_t last, const tone_request& request) {
  const bool hinted = request.source == tone_request::period_from::hint;
  period_search search = find_period(samples, sample_rate, first, last);
  if (hinted) {
    period_limits limits;
    limits.shortest_period = std::max(limits.shortest_period, request.period / hint_reach);
    limits.longest_period = std::min(limits.longest_period, request.period * hint_reach);
    if (!search || search->period < limits.shortest_period || search->period > limits.longest_period)
      search = find_period(samples, sample_rate, first, last, limits);
  }
  if (search) return std::move(*search);
  const period_refusal& why = search.error();
  if (!hinted || why.reason == no_period::silence) {
    tone_failure none = failed(tone_failure::kind::no_period, why.reason, 0.0);
    none.candidates = why.candidates;
    return none;
  }
  // A region too short for the periods near the hint cannot hold them whole.
  if (why.reason == no_period::too_short) return failed(tone_failure::kind::does_not_fit, why.reason, request.period);
  return failed(tone_failure::kind::no_period_near, why.reason, request.period);
}

// A fall of this much over the groups makes a tone a decaying one.
constexpr double decaying_db = 3.0;

// The slope of the line through each group's power in dB against its
// middle, in dB per second, negated: how fast the level falls.
std::optional<double> decay_over_groups(const period_points& taken, double sample_rate) {
  const std::size_t groups = taken.separate.size();
  if (groups < 3 || taken.separate_starts.size() != groups) return std::nullopt;
  std::vector<double> db(groups);
  for (std::size_t g = 0; g < groups; ++g) {
    double power = 0.0;
    for (const double v : taken.separate[g]) power += v * v;
    if (!(power > 0.0)) return std::nullopt;
    db[g] = 10.0 * std::log10(power);
  }
  const double half_span = 0.5 * taken.periods * taken.period;
  const line_fit fit = least_squares_line(
      groups, [&](std::size_t g) { return (taken.separate_starts[g] + half_span) / sample_rate; },
      [&](std::size_t g) { return db[g]; });
  const double seconds = (taken.separate_starts.back() - taken.separate_starts.front()) / sample_rate;
  if (!(-fit.slope * seconds >= decaying_db)) return std::nullopt;
  return -fit.slope;
}

}  // namespace

result<tone_reading, tone_failure> read_tone(const sample_source& samples, double sample_rate, int64_t first,
                                             int64_t last, const tone_request& request) {
  // The reading is put together at the end, from what each step gives:
  // made first, its points and its spectrum would each take room of their
  // own only to be replaced.
  std::optional<found_period> found;
  double ranks_cents = 0.0;
  std::optional<period_points> taken;
  if (request.source == tone_request::period_from::exact) {
    taken = resample_periods(samples, request.period, first, last - first + 1);
  } else {
    if (request.source == tone_request::period_from::hint && request.period > max_points)
      return failed(tone_failure::kind::does_not_fit, no_period::too_short, request.period);
    result<found_period, tone_failure> search = search_period(samples, sample_rate, first, last, request);
    if (!search) return search.error();
    found = std::move(*search);
    // The ranks' long spectrum first: the room it gives back holds the
    // groups, which would otherwise lie beside it.
    ranks_cents = rank_spread(samples, *found);
    taken = lay_period_groups(samples, *found);
  }
  if (!taken) {
    const double period = found ? found->period : request.period;
    return failed(tone_failure::kind::does_not_fit, no_period::too_short, period);
  }
  // Groups laid out apart are read partial by partial; a sum of groups is
  // read at the harmonics' bins.
  if (!taken->separate.empty()) {
    partial_reading partials = read_partials(*taken);
    const std::optional<double> decay = decay_over_groups(*taken, sample_rate);
    return tone_reading{std::move(*taken), std::move(found), std::move(partials.harmonics),
                        std::move(partials.ratios), ranks_cents, decay};
  }
  spectrum harmonics = harmonic_spectrum(analyse_points(taken->points), *taken);
  return tone_reading{std::move(*taken), std::move(found), std::move(harmonics), {}, ranks_cents, std::nullopt};
}

}  // namespace partigen
