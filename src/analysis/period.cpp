#include "analysis/period.hpp"

#include "analysis/period/contour.hpp"
#include "analysis/period/fundamental.hpp"
#include "analysis/period/held_pitch.hpp"
#include "analysis/period/lines.hpp"
#include "analysis/period/moving_pitch.hpp"
#include "analysis/period/multiples.hpp"
#include "analysis/period/probes.hpp"
#include "analysis/period/refinement.hpp"
#include "analysis/period/region.hpp"
#include "analysis/period/steady_part.hpp"

#include <algorithm>
#include <optional>
#include <utility>

namespace partigen {

// How the period is found:
//  1. The region, less its mean. Frames of about one longest period give
//     the loud part (within 30 dB of the loudest frame).
//  2. Up to six probes spread over the loud part each give a coarse
//     period from the normalised correlation at every lag (by transform,
//     read between whole lags by interpolation): the shortest lag whose
//     correlation comes close to the best one. The longest run of probes
//     that agree is where the pitch holds. The probes look first at lags
//     up to 1/25 s, and up to the longest period only where that finds no
//     period holding over most of them. No clear probe means noise, or a
//     chord when the spectrum is made of sharp lines; a run over too few
//     of them means the pitch moves.
//  3. Within that run, frames of whole periods give the level; the longest
//     stretch where it neither rises nor falls quickly is the steady part.
//  4. The coarse period, its whole fractions and its multiples are weighed
//     by how little of the signal each leaves unexplained; the shortest
//     that explains about as much as the best is the period. A multiple
//     explains a tone as well as the period; a fraction only explains it
//     when nothing else repeats less often.
//  5. The period is refined over (at most a second and a half, or 65536
//     samples where that is more, in the middle of) the steady part by the
//     correlation of a stretch with the one m periods later, interpolated
//     between samples, m growing stage by stage until the two stretches lie
//     at the two ends of it. The precision
//     comes from the length of the lag: parts in ten million over a second
//     of tone, even in noise.
//  6. The period heard. The correlation weighs every part of the tone
//     alike, so aliasing (many weak lines between the harmonics, with
//     which the samples repeat exactly only after many periods), rounding
//     to a few bits and a weak subharmonic can hold the refined period at a
//     multiple of the one heard. The rule: the lines are the peaks of the
//     spectrum (32768 bins, as far as the part allows) within 28 dB of the
//     strongest; the period heard is the shortest whole fraction of the
//     refined period that holds every line the refined period holds. A
//     period holds a line that lies within three bins (and 0.01 of a
//     harmonic) of one of its harmonics; a period of at most 64 samples
//     also holds the alias, folded at half the rate, of any of its first 32
//     harmonics, but only where the strongest line is a harmonic of its own
//     and the tone repeats after it with a correlation of 0.5 or more. So
//     a line 30 dB or more below the strongest never multiplies the
//     period, and aliases, rounding and noise, which leave no line within
//     28 dB on a harmonic of a multiple, do not either. Lines that are all
//     harmonics of a period shorter than the shortest looked for (0.45 of
//     the rate), or a period that does not hold the strongest line, mean a
//     tone outside the range; a period longer than 1/25 s whose lowest line
//     is above its tenth harmonic is the common period of notes sounding
//     together.
//  7. A pitch that may move (moving_pitch.cpp). The phase of one of the
//     lowest harmonics is followed every half period (contour.cpp). Where
//     the tone resembles itself far less at the refinement's long lag than
//     one period on (a vibrato, a drift), or the probes agree only loosely
//     over more of it than closely, the pitch is followed over the loud
//     part where the level holds; a tone whose pitch can be followed there
//     (its periods resemble each other at their own lengths, it spans at
//     most 250 cents and drifts at most a semitone) is taken, its period
//     the mean of the contour. One that failed the long lag and cannot be
//     followed has no steady period.
//  8. A pitch that holds (held_pitch.cpp). Frames at the ends of the steady
//     part that do not repeat after one period are left out, and the
//     period is measured again without them. Where the contour over its
//     middle departs from one steady pitch well beyond its own noise, the
//     analysis lays the periods along it.
//  9. The fundamental the partials form a series of, and how sure it is
//     (fundamental.cpp), checks the reading of stages 1 to 8.
//
// Each stage lives in analysis/period/ (1 region.cpp, 2 probes.cpp,
// 3 steady_part.cpp, 4 multiples.cpp, 5 refinement.cpp, 6 lines.cpp), in
// namespace period_stages; each returns its result, and a stage that finds
// no period says why.

namespace {

period_search none(no_period reason) { return period_refusal{reason}; }

// A period longer than 1/25 s is heard as a pitch only from a tone with
// lines near it: when the lowest line it holds is above its tenth
// harmonic, what repeats that slowly is the common period of notes
// sounding together.
constexpr double highest_lowest_harmonic = 10.0;
constexpr double lowest_pitch_from_high_lines = 25.0;  // Hz

// The period found, over the samples from `first`: the tone's periods lie
// in `steady`, or where the pitch moves far enough to blur the upper
// harmonics of whole periods laid at one period, along the contour over
// `measured`.
found_period reading_of(int64_t first, period_stages::region_part steady, period_stages::region_part measured,
                        double period, double periodicity, bool aliases_held,
                        std::optional<period_stages::phase_track> track) {
  found_period out;
  out.period = period;
  out.steady_first = first + steady.first;
  out.steady_count = steady.count;
  out.periodicity = periodicity;
  out.aliases_held = aliases_held;
  if (track) {
    out.spread_cents = track->motion.spread_cents;
    out.vibrato_rate = track->motion.vibrato_rate;
    if (period_stages::moves(*track)) {
      out.steady_first = first + measured.first;
      out.steady_count = measured.count;
      out.first_mark = first + track->first;
      out.mark_spacing = track->spacing;
      out.cycles = std::move(track->cycles);
    }
  }
  return out;
}

}  // namespace

// The search proper over samples first..last (inside the recording), whose
// outline is `whole`; find_period checks its reading against the partials.
static period_search search_period(const sample_source& samples, double sample_rate, int64_t first, int64_t last,
                                   const period_limits& limits, const period_stages::region_outline& whole) {
  using namespace period_stages;
  const int64_t n = last - first + 1;

  // 1. The region less its mean; the loud part. A region too short for even
  // the shortest period looked for is read no further than its outline.
  // Too short comes first: a region of one sample is all one value, and
  // too short to tell whether it is silent.
  const std::optional<periods_wanted> wanted = periods_looked_for(n, sample_rate, limits);
  if (!wanted) return none(no_period::too_short);
  if (whole.silent) return none(no_period::silence);
  const region_signal x(samples, first, n, whole.mean);
  const region_part loud = loud_part(x, wanted->frame);

  // 2. The probes, and the run of them that agrees.
  const result<probed_pitch, no_period> probed = probe_pitch(x, loud, *wanted, sample_rate);
  if (!probed) return none(probed.error());
  const probe_lags& lags = probed->lags;

  // 3. The steady part.
  const std::optional<region_part> level_steady =
      steady_part(x, pitched_part(probed->found, probed->run, loud), probed->run.coarse, sample_rate);
  if (!level_steady) return none(no_period::too_short);
  const region_part steady = *level_steady;

  // 4. Which multiple or fraction of the coarse period is the period, in
  // the middle of the steady part; 5. the refinement there.
  const region_part measured = refinement_part(steady, sample_rate);
  const weighed chosen = settle_multiple(x, measured, probed->run.coarse, probed->run.spread, lags.shortest, lags.longest);
  refined r = refine(x, measured, chosen.lag, chosen.uncertainty);

  // 6. The period heard: the lines of the tone that the refined period
  // holds may all be harmonics of a fraction of it.
  const line_verdict lines = weigh_lines(x, measured, r.period, wanted->shortest_period, [&](double p) {
    return periodicity_over(x, measured, p) >= clear_periodicity;
  });
  r.period /= static_cast<double>(lines.divisor);
  r.uncertainty /= static_cast<double>(lines.divisor);
  if (lines.lowest * r.period > highest_lowest_harmonic + 0.5 && r.period > sample_rate / lowest_pitch_from_high_lines)
    return none(no_period::unsteady);

  // 7. A tone that hardly resembles itself at the refinement's long lag, or
  // whose probes agree only loosely, may move: followed, its period is the
  // mean of the contour.
  const double periodicity = periodicity_over(x, measured, r.period);
  const std::optional<no_period> doubted = doubt(periodicity, r.long_value);
  if (doubted || probed->may_move) {
    const double heard = chosen.lag / static_cast<double>(lines.divisor);
    result<std::optional<moving_pitch>, no_period> moving =
        follow_where_it_moves(x, loud, measured, steady, heard, lags.longest, doubted, probed->voiced, sample_rate);
    if (!moving) return none(moving.error());
    if (*moving) {
      moving_pitch& m = **moving;
      const double period = 1.0 / m.track.fit.mean_slope;
      if (period < wanted->shortest_period || period > lags.longest) return none(no_period::out_of_range);
      return reading_of(first, m.part, m.part, period, periodicity, lines.folded, std::move(m.track));
    }
  }

  // 8. A pitch that holds. Partials off any harmonic series are told only of
  // a tone whose probes agree closely: a pitch that moves smears its lines
  // off the series.
  if (lines.inharmonic) return none(probed->may_move ? no_period::unsteady : no_period::inharmonic);
  if (lines.outside_range) return none(no_period::out_of_range);
  held_pitch held = hold_pitch(x, steady, measured, r, periodicity, sample_rate);
  return reading_of(first, held.steady, held.measured, held.period.period, periodicity, lines.folded,
                    std::move(held.track));
}

// 9. The fundamental the partials form a series of, and how sure it is.
period_search find_period(const sample_source& samples, double sample_rate, int64_t first, int64_t last,
                          const period_limits& limits) {
  first = std::max<int64_t>(first, 0);
  last = std::min(last, samples.size() - 1);
  if (last < first) return none(no_period::too_short);
  // Read once: the sieve and every search near a pitch share it.
  const period_stages::region_outline whole = period_stages::outline(samples, first, last - first + 1);
  return period_stages::settle_fundamental(
      samples, sample_rate, first, last, limits, whole,
      [&](const period_limits& within) { return search_period(samples, sample_rate, first, last, within, whole); });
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

}  // namespace partigen
