#include "analysis/period.hpp"

#include "analysis/period/multiples.hpp"
#include "analysis/period/probes.hpp"
#include "analysis/period/refinement.hpp"
#include "analysis/period/region.hpp"
#include "analysis/period/steady_part.hpp"

#include <algorithm>
#include <optional>
#include <vector>

// How the period is found:
//  1. The region, less its mean. Frames of about one longest period give
//     the loud part (within 30 dB of the loudest frame).
//  2. Up to six probes spread over the loud part each give a coarse
//     period from the normalised correlation at every lag (by transform,
//     read between whole lags by interpolation): the shortest lag whose
//     correlation comes close to the best one. The longest run of probes
//     that agree is where the pitch holds. No clear probe means noise, or a chord when
//     the spectrum is made of sharp lines; a run over too few of them
//     means the pitch moves.
//  3. Within that run, frames of whole periods give the level; the longest
//     stretch where it neither rises nor falls quickly is the steady part.
//  4. The coarse period, its whole fractions and its multiples are weighed
//     by how little of the signal each leaves unexplained; the shortest
//     that explains about as much as the best is the period. A multiple
//     explains a tone as well as the period; a fraction only explains it
//     when nothing else repeats less often.
//  5. The period is refined over (at most 65536 samples in the middle of)
//     the steady part by the correlation of a stretch with the one m
//     periods later, interpolated between samples, m growing stage by stage
//     until the two stretches lie at the two ends of it. The precision
//     comes from the length of the lag: parts in ten million over a second
//     of tone, even in noise.
//  6. A tone that resembles itself far less at that long lag than one
//     period on has no steady period. Frames at the ends of the steady
//     part that do not repeat after one period are left out, and the
//     period is measured again without them.
//
// Each stage lives in analysis/period/, in namespace period_stages.

namespace {

period_search none(no_period reason) { return {std::nullopt, reason}; }

}  // namespace

period_search find_period(const sample_source& samples, double sample_rate, int64_t first, int64_t last,
                          const period_limits& limits) {
  using namespace period_stages;
  const int64_t total = samples.size();
  first = std::max<int64_t>(first, 0);
  last = std::min(last, total - 1);
  if (last < first) return none(no_period::too_short);
  const int64_t n = last - first + 1;

  // 1. The region less its mean; the loud part. A region too short for even
  // the shortest period looked for is read no further than its outline.
  const region_outline whole = outline(samples, first, n);
  if (whole.silent) return none(no_period::silence);
  const region_signal x(samples, first, n, whole.mean);
  const std::optional<periods_wanted> wanted = periods_looked_for(n, sample_rate, limits);
  if (!wanted) return none(no_period::too_short);
  const stretch loud = loud_part(x, wanted->frame);

  // 2. Probes over the loud part, and the run of them that agrees.
  const std::optional<probe_lags> lags = probe_lags_over(loud, wanted->frame, wanted->shortest);
  if (!lags) return none(no_period::too_short);
  // Its buffers go once the probes are read, for what follows to reuse.
  std::optional<prober> probes(std::in_place, x, lags->shortest, lags->longest, lags->longest);
  const std::vector<probe> found = probes->measure(probe_starts(loud, probes->length()));
  const pitch_run run = longest_agreeing_run(found);
  if (run.count == 0) {
    // Too short to hold two of the longest periods looked for: no verdict.
    if (lags->cut) return none(no_period::too_short);
    const double lines = probes->line_share(found[found.size() / 2].start);
    return none(lines > 0.5 ? no_period::unsteady : no_period::noise);
  }
  probes.reset();
  if (found.size() >= 4 && run.count * 4 < found.size()) return none(no_period::unsteady);

  // 3. The steady part.
  const std::optional<stretch> level_steady =
      steady_part(x, pitched_part(found, run, loud), run.coarse, sample_rate);
  if (!level_steady) return none(no_period::too_short);
  stretch steady = *level_steady;

  // 4. Which multiple or fraction of the coarse period is the period, in
  // the middle of the steady part; 5. the refinement there.
  stretch measured = refinement_part(steady, sample_rate);
  const weighed chosen = settle_multiple(x, measured, run.coarse, run.spread, lags->shortest, lags->longest);
  refined r = refine(x, measured, chosen.lag, chosen.uncertainty);

  // 6. Periodicity over one period, and whether the tone still resembles
  // itself at the long lag; then the ends of the steady part that do not
  // hold the period are left out, and when they were measured, the period
  // is measured again without them.
  const double periodicity = periodicity_over(x, measured, r.period);
  if (const std::optional<no_period> reason = doubt(periodicity, r.long_value)) return none(*reason);
  const stretch kept = trim_to_period(x, steady, r.period, periodicity, sample_rate);
  if (kept.count != steady.count) {
    steady = kept;
    measured = refinement_part(steady, sample_rate);
    r = refine(x, measured, r.period, r.uncertainty);
  }

  found_period result;
  result.period = r.period;
  result.steady_first = first + steady.first;
  result.steady_count = steady.count;
  result.periodicity = periodicity;
  return {result, no_period::silence};
}

period_search find_period(const sample_source& samples, double sample_rate, const period_limits& limits) {
  return find_period(samples, sample_rate, 0, samples.size() - 1, limits);
}

period_search find_period(std::span<const double> samples, double sample_rate, int64_t first, int64_t last,
                          const period_limits& limits) {
  return find_period(sample_span(samples), sample_rate, first, last, limits);
}

period_search find_period(std::span<const double> samples, double sample_rate, const period_limits& limits) {
  return find_period(sample_span(samples), sample_rate, limits);
}
