#include "analysis/period.hpp"

#include "analysis/period/contour.hpp"
#include "analysis/period/fundamental.hpp"
#include "analysis/period/multiples.hpp"
#include "analysis/period/probes.hpp"
#include "analysis/period/refinement.hpp"
#include "analysis/period/region.hpp"
#include "analysis/period/steady_part.hpp"

#include <algorithm>
#include <optional>
#include <vector>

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
//  5. The period is refined over (at most 65536 samples in the middle of)
//     the steady part by the correlation of a stretch with the one m
//     periods later, interpolated between samples, m growing stage by stage
//     until the two stretches lie at the two ends of it. The precision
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
//  7. A tone that resembles itself far less at the refinement's long lag
//     than one period on has no steady period. Frames at the ends of the
//     steady part that do not repeat after one period are left out, and the
//     period is measured again without them.
//  8. The contour. The phase of one of the lowest harmonics is followed
//     every half period. Where the tone failed the long lag (a vibrato, a
//     drift), or the probes agree only loosely over more of it than closely,
//     the pitch is followed over the loud part where the level holds; a
//     tone whose pitch can be followed there (its periods resemble each
//     other at their own lengths, it spans at most 250 cents and drifts at
//     most a semitone) is taken, its period the mean of the contour. Where
//     the contour departs from one steady pitch well beyond its own noise,
//     the analysis lays the periods along it.
//
// Each stage lives in analysis/period/, in namespace period_stages.

namespace {

period_search none(no_period reason) { return {std::nullopt, reason}; }

// A period longer than 1/25 s is heard as a pitch only from a tone with
// lines near it: when the lowest line it holds is above its tenth
// harmonic, what repeats that slowly is the common period of notes
// sounding together.
constexpr double highest_lowest_harmonic = 10.0;
constexpr double lowest_pitch_from_high_lines = 25.0;  // Hz
// The probes look first for periods up to 1/25 s.
constexpr double usual_lowest_pitch = 25.0;  // Hz
// How far (in periods) the phase may depart from one steady pitch before the
// periods are laid out along the contour: at harmonic 32 a departure of
// 1/200 of a period turns the harmonic by under a sixth of a turn.
constexpr double moving_departure = 0.005;
// ... and how far above the measuring's own noise: a steady tone in noise
// is laid out at its one period, not along the noise.
constexpr double departure_above_noise = 8.0;

// Whether a pitch moves far enough from one steady pitch that its periods
// are laid out along its contour.
bool moves(const period_stages::phase_track& track) {
  const period_stages::track_fit& fit = track.fit;
  return fit.largest_departure > moving_departure && fit.largest_departure > departure_above_noise * fit.departure_noise;
}

// Probes that clearly repeat (a voice, an instrument) tell a pitch that
// moves from noise: where most of them show a period, each its own, but
// the measured part does not repeat after one, the pitch glides or wavers.
constexpr double clearly_voiced = 0.8;

// The median of the probes' correlations at their periods, 0 for a probe
// that shows none.
double median_clarity(const std::vector<period_stages::probe>& found) {
  std::vector<double> clarity;
  for (const period_stages::probe& p : found) clarity.push_back(p.clear ? p.clarity : 0.0);
  return upper_median(clarity);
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

  // 2. Probes over the loud part, and the run of them that agrees: first
  // for periods up to 1/25 s, which nearly every tone has and whose
  // transforms are a quarter of the longest's at 48000 samples a second;
  // as far as the longest only where no period holds over enough of them.
  const std::optional<probe_lags> all = probe_lags_over(loud, wanted->frame, wanted->shortest);
  if (!all) return none(no_period::too_short);
  probe_lags lags = *all;
  const double usual = std::ceil(sample_rate / usual_lowest_pitch);
  if (usual < all->longest && usual >= all->shortest + 2) lags = {all->shortest, static_cast<int32_t>(usual), false};
  // Its buffers go once the probes are read, for what follows to reuse.
  std::optional<prober> probes;
  std::vector<probe> found;
  pitch_run run;
  // Whether a probe anywhere showed a period: a voiced tone whose pitch
  // moves too far for the longer probes to see one is no noise.
  bool some_period_seen = false;
  // Whether most probes of a pass clearly repeat.
  bool voiced = false;
  for (;;) {
    probes.emplace(x, lags.shortest, lags.longest, lags.longest);
    found = probes->measure(probe_starts(loud, probes->length()));
    some_period_seen = some_period_seen || std::any_of(found.begin(), found.end(), [](const probe& p) { return p.clear; });
    voiced = voiced || median_clarity(found) >= clearly_voiced;
    run = longest_agreeing_run(found);
    const bool holds = run.count > 0 && !(found.size() >= 4 && run.count * 4 < found.size());
    if (holds || lags.longest == all->longest) break;
    lags = *all;
  }
  if (run.count == 0) {
    // Too short to hold two of the longest periods looked for: no verdict.
    if (lags.cut) return none(no_period::too_short);
    // Whether the middle probe's stretch is made of sharp lines, read by the
    // prober that placed it, whose length it has room for.
    const double lines = probes->line_share(found[found.size() / 2].start);
    // A tone that repeats only beyond the longest period looked for is out
    // of range, not noise: the probes look once more, as far again.
    if (const std::optional<probe_lags> beyond = probe_lags_over(loud, 2 * wanted->frame, wanted->shortest);
        beyond && beyond->longest > lags.longest) {
      probes.emplace(x, beyond->shortest, beyond->longest, beyond->longest);
      const std::vector<probe> further = probes->measure(probe_starts(loud, probes->length()));
      const pitch_run far = longest_agreeing_run(further);
      if (far.count * 2 > further.size() && far.coarse > lags.longest) return none(no_period::out_of_range);
    }
    return none(lines > 0.5 || some_period_seen ? no_period::unsteady : no_period::noise);
  }
  probes.reset();
  // A pitch under vibrato agrees with itself only loosely from probe to
  // probe: the contour below tells it from notes that share no period.
  const pitch_run loose = longest_agreeing_run(found, vibrato_width);
  const bool pitch_may_move = loose.count > run.count;
  if (found.size() >= 4 && run.count * 4 < found.size()) run = loose;
  if (found.size() >= 4 && run.count * 4 < found.size()) return none(no_period::unsteady);

  // 3. The steady part.
  const std::optional<region_part> level_steady =
      steady_part(x, pitched_part(found, run, loud), run.coarse, sample_rate);
  if (!level_steady) return none(no_period::too_short);
  region_part steady = *level_steady;

  // 4. Which multiple or fraction of the coarse period is the period, in
  // the middle of the steady part; 5. the refinement there.
  region_part measured = refinement_part(steady, sample_rate);
  const weighed chosen = settle_multiple(x, measured, run.coarse, run.spread, lags.shortest, lags.longest);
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

  // 7. Periodicity over one period, and whether the tone still resembles
  // itself at the long lag. Where it does not, the pitch may still be
  // followed period by period (vibrato, drift): the contour over the part
  // decides, and the mean period comes from it. Where it does, the ends of
  // the steady part that do not hold the period are left out, and when
  // they were measured, the period is measured again without them.
  const double periodicity = periodicity_over(x, measured, r.period);
  std::optional<phase_track> track;
  const std::optional<no_period> reason = doubt(periodicity, r.long_value);
  if (reason || pitch_may_move) {
    // The pitch may move: it is followed from the coarse period (the
    // fraction of it heard) over the part of the loud part where the level
    // holds, since the probes, each at one period, agree over little of a
    // vibrato or a drift; where it moves too far there (a voice's
    // intonation), over the part the probes agree on. A pitch that holds
    // over the part the probes agree on is taken over the longer part where
    // it is followed.
    const double heard = chosen.lag / static_cast<double>(lines.divisor);
    const std::optional<region_part> level_holds = steady_part(x, loud, heard, sample_rate);
    region_part part = level_holds ? refinement_part(*level_holds, sample_rate) : measured;
    track = follow_moving_pitch(x, part, heard, lags.longest, sample_rate);
    // Only a part the probes agreed on that neither starts where the
    // level holds nor is as long as that part gets the second look: one
    // that shares either is a piece of the same stretch, and a pitch that
    // glides over a fifth can be followed over such a piece (its probes
    // agree loosely over the start of the glide) and read as one note.
    if (!track && reason && part.first != measured.first && part.count != measured.count) {
      part = measured;
      track = follow_moving_pitch(x, part, heard, lags.longest, sample_rate);
    }
    if (!reason && track && part.count <= steady.count) track.reset();
    if (reason && !track) return none(*reason == no_period::noise && voiced ? no_period::unsteady : *reason);
    if (track) {
      r.period = 1.0 / track->fit.mean_slope;
      if (r.period < wanted->shortest_period || r.period > lags.longest) return none(no_period::out_of_range);
      steady = part;
      measured = part;
    }
  }
  if (!track) {
    // Partials off any harmonic series are told only of a tone whose probes
    // agree closely: a pitch that moves smears its lines off the series.
    if (lines.inharmonic) return none(pitch_may_move ? no_period::unsteady : no_period::inharmonic);
    if (lines.outside_range) return none(no_period::out_of_range);
    const region_part kept = trim_to_period(x, steady, r.period, periodicity, sample_rate);
    if (kept.count != steady.count) {
      steady = kept;
      measured = refinement_part(steady, sample_rate);
      r = refine(x, measured, r.period, r.uncertainty);
    }
    // The contour of a pitch that holds, over at most half a second in the
    // middle of the part measured: where it moves, it moves there too, and
    // the groups are read by their power, which a slower drift does not
    // cancel. Where it cannot be followed (a tone whose three lowest
    // harmonics are missing, say), the periods lie every period.
    const int64_t followed = std::min<int64_t>(measured.count, std::llround(0.5 * sample_rate));
    const region_part middle{measured.first + (measured.count - followed) / 2, followed};
    track = follow_moving_pitch(x, middle, r.period, r.period, sample_rate);
    if (track && moves(*track) && middle.count < measured.count) {
      // It moves: the periods are laid along its contour over the whole part.
      std::optional<phase_track> over_all = follow_moving_pitch(x, measured, r.period, r.period, sample_rate);
      if (over_all) {
        track = std::move(over_all);
      } else {
        measured = middle;
      }
    }
  }

  found_period result;
  result.period = r.period;
  result.steady_first = first + steady.first;
  result.steady_count = steady.count;
  result.periodicity = periodicity;
  result.aliases_held = lines.folded;
  if (track) {
    const pitch_motion& motion = track->motion;
    result.spread_cents = motion.spread_cents;
    result.vibrato_rate = motion.vibrato_rate;
    // A pitch that moves far enough to blur the upper harmonics of whole
    // periods laid at one period is followed when they are laid out.
    if (moves(*track)) {
      result.steady_first = first + measured.first;
      result.steady_count = measured.count;
      result.first_mark = first + track->first;
      result.mark_spacing = track->spacing;
      result.cycles = std::move(track->cycles);
    }
  }
  return {result, no_period::silence};
}

// 9. The fundamental the partials form a series of, and how sure it is
// (period/fundamental.hpp).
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
