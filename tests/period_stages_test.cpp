// The stages of the period search on their own, where the whole search
// seldom reaches them: the fallbacks of the steady part, its trimming to
// where the period holds, the weighing of multiples, and the verdict on a
// refined period.
#include "analysis/period/contour.hpp"
#include "analysis/period/multiples.hpp"
#include "analysis/period/refinement.hpp"
#include "analysis/period/region.hpp"
#include "analysis/period/steady_part.hpp"
#include "support/moving_tone.hpp"
#include "support/tone.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

using namespace partigen;

namespace {

using namespace period_stages;

constexpr double rate = 44100.0;
constexpr double period = 225.0;  // 196 Hz
constexpr int64_t frame = 450;    // two periods: the first whole number of them of at least 10 ms

std::vector<double> sawtooth(double frequency, double seconds) {
  tone_recipe recipe;
  recipe.sample_rate = rate;
  recipe.frequency = frequency;
  for (int h = 1; h <= 20; ++h) recipe.amplitudes.push_back(1.0 / h);
  recipe.seconds = seconds;
  return make_tone(recipe);
}

std::vector<double> joined(std::vector<double> a, const std::vector<double>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Samples in memory as the region the stages read.
struct region {
  explicit region(std::vector<double> s)
      : samples(std::move(s)),
        source(samples),
        x(source, 0, static_cast<int64_t>(samples.size()),
          outline(source, 0, static_cast<int64_t>(samples.size())).mean) {}
  region_part whole() const { return {0, x.size()}; }

  std::vector<double> samples;
  sample_span source;
  region_signal x;
};

// A tone whose level jumps by 6 dB every two frames, so that no frame has a
// steady neighbour on both sides, but for `steady_frames` frames from frame
// 10 on at a level of their own, 2.5 dB below the loud frames.
std::vector<double> jumping_level(int64_t steady_frames) {
  std::vector<double> out = sawtooth(196.0, 1.0);
  for (std::size_t t = 0; t < out.size(); ++t) {
    const auto f = static_cast<int64_t>(t) / frame;
    const bool steady = f >= 10 && f < 10 + steady_frames;
    if (steady)
      out[t] *= 0.75;
    else if (f / 2 % 2 == 1)
      out[t] *= 0.5;
  }
  return out;
}

TEST(PeriodStages, SteadyPartFallsBackToWhatItWasGiven) {
  const region tone(sawtooth(196.0, 1.0));
  // Fewer than three frames: nothing to compare levels over.
  const region_part two_frames{1000, 2 * frame + 100};
  const region_part kept = level_steady_part(tone.x, two_frames, period, rate);
  EXPECT_EQ(kept.first, two_frames.first);
  EXPECT_EQ(kept.count, two_frames.count);
  // No two steady frames in a row.
  const region jumping(jumping_level(0));
  const region_part none = level_steady_part(jumping.x, jumping.whole(), period, rate);
  EXPECT_EQ(none.first, 0);
  EXPECT_EQ(none.count, jumping.x.size());
}

TEST(PeriodStages, SteadyPartAShortSteadyStretchLeavesTheWholePitchedPart) {
  const struct {
    int64_t steady_frames;
    bool whole;  // else the steady frames alone
  } cases[] = {{20, true}, {40, false}};  // of 98 frames: under and over a quarter
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steady_frames);
    const region tone(jumping_level(c.steady_frames));
    const std::optional<region_part> steady = steady_part(tone.x, tone.whole(), period, rate);
    ASSERT_TRUE(steady);
    // The frame before the steady ones has a steady neighbour on one side
    // only; the last has a jump after it.
    const region_part expected = c.whole ? tone.whole() : region_part{10 * frame + frame, (c.steady_frames - 2) * frame};
    EXPECT_EQ(steady->first, expected.first);
    EXPECT_EQ(steady->count, expected.count);
  }
}

TEST(PeriodStages, SteadyPartTooShortForTwoPeriodsFallsBackToTheRegionThenToNothing) {
  // Two periods with the interpolation's room around them: 2 * 225 + 2 * 32 + 8.
  const region tone(sawtooth(196.0, 0.1));
  const std::optional<region_part> widened = steady_part(tone.x, {1000, 400}, period, rate);
  ASSERT_TRUE(widened);
  EXPECT_EQ(widened->first, 0);
  EXPECT_EQ(widened->count, tone.x.size());
  const region short_tone(std::vector<double>(tone.samples.begin(), tone.samples.begin() + 521));
  EXPECT_FALSE(steady_part(short_tone.x, {0, 521}, period, rate));
}

TEST(PeriodStages, SteadyPartTrimmedToWhereThePeriodHolds) {
  // A 196 Hz note beside one at 261.6 Hz of the same level; the part given
  // covers both, and the period is the first note's.
  const auto at = [](double seconds) { return static_cast<int64_t>(seconds * rate); };
  const std::vector<double> note = sawtooth(196.0, 1.0);
  const std::vector<double> other = sawtooth(261.6, 1.0);
  const auto first_of = [](const std::vector<double>& v, double seconds) {
    return std::vector<double>(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(seconds * rate));
  };
  const struct {
    const char* what;
    std::vector<double> samples;
    int64_t first;  // where the note starts and ends
    int64_t end;
  } cases[] = {
      {"the note alone", note, 0, at(1.0)},
      {"the other note after", joined(first_of(note, 0.7), first_of(other, 0.3)), 0, at(0.7)},
      {"the other note before", joined(first_of(other, 0.3), first_of(note, 0.7)), at(0.3), at(1.0)},
      // At least half of the part is kept, however little of it holds.
      {"the other note after, longer", joined(first_of(note, 0.3), first_of(other, 0.7)), 0, at(0.5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const region tone(c.samples);
    const region_part kept = trim_to_period(tone.x, tone.whole(), period, 0.999, rate);
    // Whole frames are left out: the ends land within a frame (and the
    // comparison one period on) of the change; a frame that straddles it
    // may still repeat well enough.
    const int64_t slack = frame + static_cast<int64_t>(period) + 2 * reach + 2;
    EXPECT_GE(kept.first, c.first - frame);
    EXPECT_LE(kept.first, c.first + frame);
    EXPECT_LE(kept.first + kept.count, c.end + frame);
    EXPECT_GE(kept.first + kept.count, c.end - slack);
  }
}

TEST(PeriodStages, WeighMultiplesTakesThePeriodFromItsMultipleOrItsFraction) {
  const region tone(sawtooth(196.0, 0.5));
  const period_stages::sample_buffer filtered = low_passed(tone.x, {0, 8192});
  for (const double coarse : {period / 2.0, period, 2.0 * period, 3.0 * period}) {
    SCOPED_TRACE(coarse);
    const std::optional<weighed> chosen = weigh_multiples(filtered, coarse, 0.5, 20.0, 1800.0);
    ASSERT_TRUE(chosen);
    EXPECT_NEAR(chosen->lag, period, 0.01);
  }
}

TEST(PeriodStages, WeighMultiplesGivesUpWhereThePartIsTooShortToWeighThePeriod) {
  const region tone(sawtooth(196.0, 0.5));
  // The margins of the filter and the interpolation, and two periods.
  EXPECT_FALSE(weigh_multiples(low_passed(tone.x, {0, 500}), period, 0.5, 20.0, 1800.0));
  // The coarse period then stands, with the probes' spread as its uncertainty.
  const weighed kept = settle_multiple(tone.x, {0, 500}, 2.0 * period, 0.2, 20, 1800);
  EXPECT_EQ(kept.lag, 2.0 * period);
  EXPECT_EQ(kept.uncertainty, 0.8);
}

TEST(PeriodStages, RefinedPeriodNoiseOrUnsteadyOrHolds) {
  const struct {
    double periodicity;
    double long_value;
    std::optional<no_period> doubt;
  } cases[] = {
      {0.49, 0.49, no_period::noise},   // hardly repeats after one period
      {0.49, 0.1, no_period::noise},    // noise is the first reason
      {0.9, 0.62, no_period::unsteady}, // far less at the long lag
      {0.9, 0.64, std::nullopt},        // a little less: jitter, as in a voice
      {0.5, 0.5, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.periodicity);
    SCOPED_TRACE(c.long_value);
    EXPECT_EQ(doubt(c.periodicity, c.long_value), c.doubt);
  }
}

// The contour follows the phase of a vibrato to a small fraction of a
// period at every mark, and says how far and how fast the pitch moved.
TEST(PeriodStages, ContourFollowsTheVibratoItWasMadeWith) {
  moving_tone tone;
  tone.sample_rate = rate;
  tone.frequency = 196.0;
  tone.amplitudes = {1.0, 0.5, 0.33, 0.25, 0.2};
  tone.vibrato_cents = 60.0;
  tone.vibrato_rate = 6.0;
  const region r(make_moving_tone(tone));
  const std::optional<phase_track> track = follow_phase(r.x, r.whole(), rate / 196.0);
  ASSERT_TRUE(track);
  // The tone's own phase at each mark, in periods, from the first mark.
  std::vector<double> jitter;
  double phase = 0.0;
  std::vector<double> truth;
  for (int64_t t = 0, mark = track->first; mark < track->first + track->spacing * static_cast<int64_t>(track->cycles.size()); ++t) {
    if (t == mark) {
      truth.push_back(phase);
      mark += track->spacing;
    }
    phase += tone.frequency_at(t, jitter) / rate;
  }
  double worst = 0.0;
  for (std::size_t i = 0; i < truth.size(); ++i)
    worst = std::max(worst, std::fabs(track->cycles[i] - (truth[i] - truth[0])));
  // The phase is read over two periods: where the pitch bends fastest that
  // leaves a few thousandths of a period.
  EXPECT_LT(worst, 0.004) << "periods";
  const pitch_motion motion = motion_of(*track, fit_line(*track), rate);
  EXPECT_NEAR(motion.spread_cents, 117.0, 6.0);
  EXPECT_NEAR(motion.vibrato_rate, 6.0, 0.1);
  // A line through 5.9 cycles of a vibrato leans a little.
  EXPECT_NEAR(motion.drift_cents, 0.0, 20.0);
  EXPECT_GT(local_periodicity(r.x, *track), 0.95);
}

// What has no pitch to follow: noise, and two notes a tritone apart, whose
// common period holds none of its three lowest harmonics.
TEST(PeriodStages, ContourNoPitchToFollowInNoiseOrInNotesThatShareNoPeriod) {
  std::vector<double> noise(44100);
  tone_random random(4);
  for (double& v : noise) v = random.gaussian();
  std::vector<double> tritone = sawtooth(196.0, 1.0);
  const std::vector<double> upper = sawtooth(196.0 * std::sqrt(2.0), 1.0);
  for (std::size_t i = 0; i < tritone.size(); ++i) tritone[i] += upper[i];
  const region hiss(noise);
  EXPECT_FALSE(follow_moving_pitch(hiss.x, hiss.whole(), period, 4096.0, rate));
  const region notes(tritone);
  // Five periods of the lower note are about seven of the upper.
  EXPECT_FALSE(follow_moving_pitch(notes.x, notes.whole(), 5.0 * period, 4096.0, rate));
}

}  // namespace
