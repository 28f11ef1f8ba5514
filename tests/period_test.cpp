// Finding the period of a tone, laying whole periods onto points, the
// harmonic spectrum, the interpolation between samples and note names.
// Every tone is made here with an exactly known period.
#include "analysis/level_scale.hpp"
#include "analysis/note_name.hpp"
#include "analysis/period.hpp"
#include "analysis/tone.hpp"
#include "analysis/period_analysis.hpp"
#include "analysis/resample.hpp"
#include "analysis/stretch_analysis.hpp"
#include "analysis/transform_length.hpp"
#include "support/no_period_names.hpp"
#include "support/allocation_hooks.hpp"
#include "support/moving_tone.hpp"
#include "support/tone.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <numbers>
#include <span>
#include <string>
#include <vector>

using namespace partigen;

namespace {

using std::numbers::pi;
constexpr double no_noise = std::numeric_limits<double>::infinity();

tone_recipe recipe_for(tone_shape shape, double rate, double frequency, double snr_db, uint64_t seed) {
  tone_random random(seed);
  tone_recipe recipe = shaped_recipe(shape, rate, frequency, random);
  recipe.snr_db = snr_db;
  recipe.seed = seed;
  return recipe;
}

tone_recipe recipe_with(double rate, double frequency, std::vector<double> amplitudes) {
  tone_recipe recipe;
  recipe.sample_rate = rate;
  recipe.frequency = frequency;
  recipe.amplitudes = std::move(amplitudes);
  for (std::size_t h = 0; h < recipe.amplitudes.size(); ++h)
    recipe.phases.push_back(0.3 + 1.1 * static_cast<double>(h));
  recipe.seconds = 0.6;
  recipe.attack = 0.05;
  recipe.release = 0.1;
  return recipe;
}

std::string describe(const tone_recipe& r) {
  char text[512];
  int used = std::snprintf(text, sizeof text, "%.3f Hz at %.0f, harmonics", r.frequency, r.sample_rate);
  for (std::size_t h = 0; h < r.amplitudes.size() && h < 40 && used < 400; ++h)
    if (r.amplitudes[h] != 0.0)
      used += std::snprintf(text + used, sizeof text - static_cast<std::size_t>(used), " %zu", h + 1);
  if (std::isfinite(r.snr_db))
    std::snprintf(text + used, sizeof text - static_cast<std::size_t>(used), ", %.0f dB of noise", r.snr_db);
  return text;
}

// The whole analysis of a tone, as --auto reads it (read_tone): find the
// period, lay groups of periods onto points, read the partials. Checks the period against the exact
// one and every harmonic at `floor` or above against the level of its exact
// amplitude; without noise, the magnitudes themselves against the exact
// amplitudes, which holds only when harmonic h lands on bin k * h.
void expect_analysed(const tone_recipe& recipe, double relative_error, int floor) {
  SCOPED_TRACE(describe(recipe));
  const std::vector<double> samples = make_tone(recipe);
  const auto read = read_tone(sample_span(samples), recipe.sample_rate, 0, static_cast<int64_t>(samples.size()) - 1, {});
  ASSERT_TRUE(read) << "reason " << reason_name(read.error().reason);
  const found_period& found = *read->found;
  const double exact = recipe.sample_rate / recipe.frequency;
  EXPECT_NEAR(found.period / exact, 1.0, relative_error) << found.period << " for " << exact;
  // The steady part leaves out the attack and the release.
  EXPECT_GE(found.steady_first, std::llround(recipe.attack * recipe.sample_rate));
  EXPECT_LE(found.steady_first + found.steady_count,
            std::llround((recipe.seconds - recipe.release) * recipe.sample_rate));

  const period_points* points = &read->taken;
  // Never fewer points than samples, but for a span within a hair of a
  // whole number of samples, which takes that number.
  EXPECT_GE(points->points.count, points->periods * found.period * (1.0 - 1e-9));
  const spectrum& harmonics = read->harmonics;
  const double strongest = *std::max_element(recipe.amplitudes.begin(), recipe.amplitudes.end());
  const double scale = points->points.count / 2.0;  // a unit sine reads n / 2 in its bin
  for (std::size_t h = 1; h <= recipe.amplitudes.size(); ++h) {
    const double amplitude = recipe.amplitudes[h - 1];
    const int expected = level_for_ratio(amplitude / strongest);
    if (expected >= floor) {
      EXPECT_NEAR(harmonic_level(harmonics, static_cast<int64_t>(h)), expected, 1) << "harmonic " << h;
    }
    if (!std::isfinite(recipe.snr_db)) {
      EXPECT_NEAR(harmonics.harmonic(static_cast<int64_t>(h)) / scale, amplitude, 1e-4 * strongest) << "harmonic " << h;
    }
  }
}

TEST(Period, FindPeriodEveryShapeWithWholeAndFractionalPeriods) {
  const struct {
    tone_shape shape;
    double rate;
    double frequency;
  } cases[] = {
      {tone_shape::sawtooth, 44100.0, 441.0},  // 100 samples
      {tone_shape::sawtooth, 48000.0, 233.3},
      {tone_shape::odd, 22050.0, 1499.0},  // under 15 samples
      {tone_shape::odd, 48000.0, 480.0},   // 100 samples
      {tone_shape::sparse, 96000.0, 55.5},
      {tone_shape::sparse, 44100.0, 1003.7},
      {tone_shape::weak_fundamental, 44100.0, 110.7},
      {tone_shape::weak_fundamental, 22050.0, 30.2},
      {tone_shape::formant, 48000.0, 146.2},
      {tone_shape::formant, 96000.0, 1200.0},  // 80 samples
  };
  for (const auto& c : cases) expect_analysed(recipe_for(c.shape, c.rate, c.frequency, no_noise, 11), 1e-8, 40);
}

TEST(Period, FindPeriodNoisyTones) {
  // At 40 dB of noise the levels hold from 60 up, at 25 dB from 90 up.
  expect_analysed(recipe_for(tone_shape::sawtooth, 44100.0, 87.3, 40.0, 3), 1e-6, 60);
  expect_analysed(recipe_for(tone_shape::formant, 48000.0, 201.1, 25.0, 4), 1e-6, 90);
  expect_analysed(recipe_for(tone_shape::weak_fundamental, 22050.0, 312.9, 25.0, 5), 1e-6, 90);
}

TEST(Period, FindPeriodNoOctaveFifthOrNearPeriod) {
  // Tones whose strongest repetition is not the period: what repeats at a
  // fraction of it is nearly all of the tone, or a lag of a few cycles of
  // the strongest harmonics comes close.
  const struct {
    const char* what;
    std::vector<double> amplitudes;
  } cases[] = {
      {"missing fundamental", {0.0, 1.0, 0.8}},
      {"fourths but one (period four times the common one)", {0, 0, 0, 0, 0, 0, 0, 0.86, 0, 0, 0, 0.76, 0, 0, 0.12}},
      {"weak odd harmonics (26 dB down)", {0.05, 1.0, 0.0, 0.5, 0.05, 0.3}},
      {"two high neighbours", {0, 0, 0, 0, 0, 0, 0, 0, 0.54, 0.14}},
      {"thirds and a fifth", {0, 0, 1.0, 0, 0.05, 0.7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expect_analysed(recipe_with(48000.0, 317.3, c.amplitudes), 1e-8, 40);
  }
}

// Waveforms made sample by sample with no regard to the rate, as simple
// synthesisers make them: their harmonics above half the rate fold back as
// aliases between the harmonics, so that the samples repeat exactly only
// after many periods, if ever. The period is the one heard.
std::vector<double> naive_tone(naive_shape shape, double rate, double frequency, double seconds) {
  tone_recipe recipe;
  recipe.naive = shape;
  recipe.sample_rate = rate;
  recipe.frequency = frequency;
  recipe.seconds = seconds;
  return make_tone(recipe);
}

TEST(Period, FindPeriodHeardPeriodOfNaiveWaveforms) {
  const struct {
    const char* what;
    naive_shape shape;
    double rate;
    double frequency;
  } cases[] = {
      {"sawtooth repeating exactly after 11 periods", naive_shape::sawtooth, 44100.0, 220.0},
      {"sawtooth, low", naive_shape::sawtooth, 22050.0, 110.719},
      {"sawtooth", naive_shape::sawtooth, 48000.0, 258.3},
      {"sawtooth, high", naive_shape::sawtooth, 48000.0, 2106.849},
      {"square", naive_shape::square, 44100.0, 677.591},
      {"square, high", naive_shape::square, 96000.0, 3575.163},
      {"sine far above 4 kHz", naive_shape::sine, 48000.0, 5000.0},
      {"sine below 25 Hz", naive_shape::sine, 48000.0, 16.0},
      {"sawtooth below 25 Hz", naive_shape::sawtooth, 44100.0, 17.59},
  };
  for (const auto& c : cases) {
    const std::vector<double> samples = naive_tone(c.shape, c.rate, c.frequency, 1.5);
    const period_search search = find_period(samples, c.rate);
    ASSERT_TRUE(search.ok()) << c.what << ": " << reason_name(search);
    const double cents = 1200.0 * std::log2(c.rate / search->period / c.frequency);
    EXPECT_NEAR(cents, 0.0, 1.0) << c.what << ": " << c.rate / search->period << " Hz";
  }
}

TEST(Period, FindPeriodWeakSubharmonicDoesNotMultiplyThePeriod) {
  // 400 Hz with 200 Hz 30 dB below it: the period heard is 400 Hz's.
  // 24 dB below, the subharmonic makes the period.
  const double rate = 48000.0;
  for (const double db : {30.0, 24.0}) {
    std::vector<double> samples = naive_tone(naive_shape::sine, rate, 400.0, 1.0);
    const std::vector<double> below = naive_tone(naive_shape::sine, rate, 200.0, 1.0);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] += std::pow(10.0, -db / 20.0) * below[i];
    const period_search search = find_period(samples, rate);
    ASSERT_TRUE(search.ok()) << db;
    EXPECT_NEAR(search->period, rate / (db >= 30.0 ? 400.0 : 200.0), 1e-6) << db;
  }
}

TEST(Period, FindPeriodToneOutsideTheRangeIsRefused) {
  // Above 0.45 of the rate, and a period longer than the 4096 points of
  // the analysis: refused, never read as a multiple or a near period.
  const struct {
    const char* what;
    naive_shape shape;
    double rate;
    double frequency;
  } cases[] = {
      {"sine at 0.47 of the rate", naive_shape::sine, 48000.0, 0.47 * 48000.0},
      {"sawtooth of 4800 samples", naive_shape::sawtooth, 48000.0, 10.0},
  };
  for (const auto& c : cases) {
    const period_search search = find_period(naive_tone(c.shape, c.rate, c.frequency, 2.0), c.rate);
    EXPECT_FALSE(search.ok()) << c.what << ": " << (search.ok() ? c.rate / search->period : 0.0) << " Hz";
    EXPECT_EQ(reason_name(search), std::string("out of range")) << c.what;
  }
}

std::vector<double> sum_of(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> out(a);
  for (std::size_t i = 0; i < out.size() && i < b.size(); ++i) out[i] += b[i];
  return out;
}

// A sawtooth of 20 harmonics whose pitch glides steadily from `from` to
// `to` Hz over a second.
std::vector<double> glide(double rate, double from, double to) {
  moving_tone tone;
  tone.sample_rate = rate;
  tone.frequency = std::sqrt(from * to);
  tone.drift_cents = 1200.0 * std::log2(to / from);
  tone.seconds = 1.0;
  for (int h = 1; h <= 20; ++h) tone.amplitudes.push_back(1.0 / h);
  return make_moving_tone(tone);
}

TEST(Period, FindPeriodSaysWhyThereIsNone) {
  const double rate = 44100.0;
  std::vector<double> noise(44100);
  tone_random random(1);
  for (double& v : noise) v = random.gaussian();
  const std::vector<double> a3 = make_tone(recipe_for(tone_shape::sawtooth, rate, 220.0, no_noise, 1));
  const std::vector<double> tritone =
      make_tone(recipe_for(tone_shape::sawtooth, rate, 220.0 * std::sqrt(2.0), no_noise, 2));
  const std::vector<double> semitone =
      make_tone(recipe_for(tone_shape::odd, rate, 220.0 * std::pow(2.0, 1.0 / 12.0), no_noise, 3));
  const struct {
    const char* what;
    std::vector<double> samples;
    no_period reason;
  } cases[] = {
      {"all zeros", std::vector<double>(44100, 0.0), no_period::silence},
      {"a constant", std::vector<double>(1000, 128.0), no_period::silence},
      {"nothing", {}, no_period::too_short},
      {"a tenth of a period", std::vector<double>(a3.begin() + 10000, a3.begin() + 10020), no_period::too_short},
      {"one sample, not silent", {0.5}, no_period::too_short},
      {"white noise", noise, no_period::noise},
      {"a tritone: no common period", sum_of(a3, tritone), no_period::unsteady},
      {"a semitone: no common period", sum_of(a3, semitone), no_period::unsteady},
      {"a glide over a fifth", glide(rate, 200.0, 300.0), no_period::unsteady},
  };
  for (const auto& c : cases) {
    const period_search search = find_period(c.samples, rate);
    EXPECT_FALSE(search.ok()) << c.what;
    EXPECT_STREQ(reason_name(search), reason_name(c.reason)) << c.what;
  }
}

TEST(Period, FindPeriodLooksOnlyInsideTheRegion) {
  // Two notes, one after the other; each region finds its own, and the
  // steady part stays inside it.
  const double rate = 44100.0;
  const std::vector<double> low = make_tone(recipe_for(tone_shape::sawtooth, rate, 196.0, no_noise, 1));
  const std::vector<double> high = make_tone(recipe_for(tone_shape::odd, rate, 293.7, no_noise, 2));
  std::vector<double> both(low);
  both.insert(both.end(), high.begin(), high.end());
  const auto length = static_cast<int64_t>(low.size());

  const period_search first = find_period(both, rate, 0, length - 1);
  const period_search second = find_period(both, rate, length, 2 * length - 1);
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_NEAR(first->period, rate / 196.0, 1e-6);
  EXPECT_NEAR(second->period, rate / 293.7, 1e-6);
  EXPECT_GE(second->steady_first, length);
  EXPECT_LE(first->steady_first + first->steady_count, length);

  // With no bounds the longer steady note wins, and its steady part does
  // not reach into the other.
  const std::vector<double> longer = make_tone(recipe_with(rate, 293.7, {1.0, 0.0, 0.4}));
  std::vector<double> unequal(low.begin(), low.begin() + length / 2);
  unequal.insert(unequal.end(), longer.begin(), longer.end());
  const period_search whole = find_period(unequal, rate);
  ASSERT_TRUE(whole.ok());
  EXPECT_NEAR(whole->period, rate / 293.7, 1e-6);
  EXPECT_GE(whole->steady_first, length / 2);
}

TEST(Period, FindPeriodPeriodsUpToTheLongestTheAnalysisTakes) {
  // At 192000 samples per second: 47 Hz is 4085 samples, within the 4096
  // points of the analysis; 41.3 Hz is 4649, longer than any period looked
  // for, and is refused rather than read as some other period.
  for (const double frequency : {47.0, 41.3}) {
    tone_recipe recipe = recipe_with(192000.0, frequency, {0.3, 0.6, 1.0, 0.5, 0.2, 0.1});
    recipe.seconds = 1.5;
    recipe.snr_db = 25.0;
    const std::vector<double> samples = make_tone(recipe);
    const period_search search = find_period(samples, recipe.sample_rate);
    const double exact = 192000.0 / frequency;
    if (exact <= max_points) {
      ASSERT_TRUE(search.ok()) << frequency << ": " << reason_name(search);
      EXPECT_NEAR(search->period, exact, 1e-5 * exact) << frequency;
      EXPECT_TRUE(resample_periods(samples, *search)) << frequency;
    } else {
      EXPECT_FALSE(search.ok()) << frequency << ": " << (search.ok() ? search->period : 0.0);
    }
  }
}

// Samples in memory that remember the longest stretch read at once.
class watched_samples final : public sample_source {
 public:
  explicit watched_samples(const std::vector<double>& samples) : samples_(samples) {}
  int64_t size() const override { return samples_.size(); }
  void read(int64_t first, std::span<double> out) const override {
    longest = std::max(longest, static_cast<int64_t>(out.size()));
    if (first < 0 || first + static_cast<int64_t>(out.size()) > size()) {
      outside = true;
      std::fill(out.begin(), out.end(), 0.0);
      return;
    }
    samples_.read(first, out);
  }
  mutable int64_t longest = 0;
  mutable bool outside = false;  // a read reached past either end

 private:
  sample_span samples_;
};

// Noise in a short region, searched near a given period: the probes find
// nothing, look once more as far again, and the verdict still reads only
// the region (it once read the first probes' stretch at the later, longer
// probes' length, past the end).
TEST(Period, FindPeriodNoiseSearchedNearAPeriodReadsOnlyTheRegion) {
  tone_random random(11);
  for (const int64_t count : {300, 392, 450, 600, 900}) {
    std::vector<double> noise(static_cast<std::size_t>(count));
    for (double& v : noise) v = random.gaussian();
    for (const double hint : {12.0, 36.37, 60.0}) {
      const watched_samples watched(noise);
      period_limits near;
      near.shortest_period = hint / 1.07;
      near.longest_period = hint * 1.07;
      const period_search search = find_period(watched, 8000.0, near);
      EXPECT_FALSE(watched.outside) << count << " samples near " << hint;
      EXPECT_FALSE(search.ok()) << count << " samples near " << hint;
    }
  }
}

// A long recording is searched and analysed a stretch at a time, never
// held whole, with the same results to the bit.
TEST(Period, FindPeriodReadsALongRecordingAStretchAtATime) {
  tone_recipe recipe = recipe_for(tone_shape::sawtooth, 48000.0, 196.3, 40.0, 7);
  recipe.seconds = 10.0;
  const std::vector<double> samples = make_tone(recipe);
  const watched_samples watched(samples);
  const period_search search = find_period(watched, 48000.0);
  const period_search in_memory = find_period(samples, 48000.0);
  ASSERT_TRUE(search.ok() && in_memory.ok());
  EXPECT_EQ(search->period, in_memory->period);
  EXPECT_EQ(search->steady_first, in_memory->steady_first);
  EXPECT_EQ(search->steady_count, in_memory->steady_count);
  const auto points = resample_periods(watched, *search);
  ASSERT_TRUE(points);
  EXPECT_EQ(points->points.value, resample_periods(samples, *in_memory)->points.value);
  EXPECT_LE(watched.longest, 32768) << "of " << samples.size();
}

// A rate from a file's header can be anything. The periods looked for are
// counted in samples, so a tone keeps its period in samples at any rate and
// is still read a stretch at a time; a rate that is no number of samples a
// second gives no verdict, after one pass over the region a block at a
// time; a silent region is still silent.
TEST(Period, FindPeriodAnyRateFromAHeader) {
  tone_recipe recipe = recipe_with(48000.0, 440.0, {1.0, 0.5, 0.25});
  recipe.seconds = 6.25;
  const std::vector<double> tone = make_tone(recipe);  // 300000 samples
  const std::vector<double> zeros(tone.size(), 0.0);
  const double none = 0.0;
  const struct {
    double rate;
    const std::vector<double>& samples;
    double period;      // or none, with
    no_period reason;  // why
  } cases[] = {
      {2e9, tone, 48000.0 / 440.0, no_period::silence},
      {1e15, tone, 48000.0 / 440.0, no_period::silence},
      {std::numeric_limits<double>::infinity(), tone, none, no_period::too_short},
      {std::numeric_limits<double>::quiet_NaN(), tone, none, no_period::too_short},
      {2e9, zeros, none, no_period::silence},
  };
  for (const auto& c : cases) {
    const watched_samples watched(c.samples);
    const period_search search = find_period(watched, c.rate);
    if (c.period != none) {
      ASSERT_TRUE(search.ok()) << c.rate << ": " << reason_name(search);
      EXPECT_NEAR(search->period, c.period, 1e-6 * c.period) << c.rate;
    } else {
      EXPECT_FALSE(search.ok()) << c.rate;
      EXPECT_STREQ(reason_name(search), reason_name(c.reason)) << c.rate;
    }
    EXPECT_LE(watched.longest, 32768) << c.rate;
  }
}

// What the search holds grows with the region, whatever the rate and the
// period: at a rate of 100 MHz, and for a low tone in a region of little more than two periods, where the
// refinement searches lags over almost a period. The period found is a whole
// number of the tone's, one the region holds twice, and no shorter than the
// shortest looked for.
TEST(Period, FindPeriodHoldsMemoryInProportionToTheRegion) {
  tone_recipe recipe = recipe_with(48000.0, 440.0, {1.0, 0.5, 0.25});
  recipe.seconds = 100000 / 48000.0;
  const std::vector<double> tone = make_tone(recipe);
  const std::vector<double> low = make_tone(recipe_for(tone_shape::sparse, 192000.0, 50.0, 10.0, 1));
  const auto low_middle = static_cast<int64_t>(low.size()) / 2;
  const struct {
    const char* what;
    const std::vector<double>& samples;
    double rate;
    int64_t first;
    int64_t last;
    double tone_period;
    double tolerance;  // relative
  } cases[] = {
      {"100000 samples at 100 MHz", tone, 1e8, 0, static_cast<int64_t>(tone.size()) - 1, 48000.0 / 440.0, 1e-6},
      {"2.3 periods of 50 Hz at 192 kHz", low, 192000.0, low_middle - 4416, low_middle + 4415, 3840.0, 2e-4},
  };
  for (const auto& c : cases) {
    period_search search = period_refusal{};
    const int64_t most = allocation_hooks::most_held_by([&] { search = find_period(c.samples, c.rate, c.first, c.last); });
    ASSERT_TRUE(search.ok()) << c.what << ": " << reason_name(search);
    const double periods = search->period / c.tone_period;
    EXPECT_NEAR(periods, std::round(periods), c.tolerance * periods) << c.what;
    EXPECT_GE(search->period, 2.2) << c.what;
    EXPECT_LE(2.0 * search->period, static_cast<double>(c.last - c.first + 1)) << c.what;
    // A kilobyte a sample: the probes' transforms take at most two points
    // a sample, at 16 bytes a point in each of a few buffers.
    EXPECT_LE(most, 1024 * (c.last - c.first + 1)) << c.what;
  }
}

TEST(Period, FindPeriodPeriodicityFollowsTheNoise) {
  // SNR / (SNR + 1): 0.990 at 20 dB, 0.909 at 10 dB.
  for (const double snr : {20.0, 10.0}) {
    const std::vector<double> samples = make_tone(recipe_for(tone_shape::sawtooth, 44100.0, 150.3, snr, 7));
    const period_search search = find_period(samples, 44100.0);
    ASSERT_TRUE(search.ok()) << snr;
    const double ratio = std::pow(10.0, snr / 10.0);
    EXPECT_NEAR(search->periodicity, ratio / (ratio + 1.0), 0.003) << snr;
  }
}

TEST(Period, InterpolationReproducesABandLimitedSignal) {
  // Partials up to 0.45 of the sample rate, read between the samples.
  const int32_t count = 2000;
  const double partials[][3] = {{0.013, 1.0, 0.2}, {0.21, 0.5, 1.0}, {0.37, 0.3, 2.5}, {0.449, 0.2, 0.7}};
  auto value = [&](double t) {
    double v = 0.0;
    for (const auto& p : partials) v += p[1] * std::sin(2.0 * pi * p[0] * t + p[2]);
    return v;
  };
  std::vector<double> samples(count);
  for (int32_t i = 0; i < count; ++i) samples[static_cast<std::size_t>(i)] = value(i);
  tone_random random(3);
  for (int n = 0; n < 500; ++n) {
    const double t = 100.0 + random.uniform() * (count - 200);
    EXPECT_NEAR(interpolate(samples, t), value(t), 3e-5) << t;
  }
  // At whole samples, the samples themselves; a constant stays constant.
  EXPECT_EQ(interpolate(samples, 1234.0), samples[1234]);
  const std::vector<double> flat(200, -3.5);
  EXPECT_NEAR(interpolate(flat, 97.3), -3.5, 1e-14);

  // resample() is interpolate() on a grid.
  std::vector<double> grid(50);
  resample(samples, 300.25, 0.987, grid);
  for (std::size_t j = 0; j < grid.size(); ++j)
    EXPECT_EQ(grid[j], interpolate(samples, 300.25 + static_cast<double>(j) * 0.987));
}

TEST(Period, ResamplePeriodsWholeSamplePeriodTakesTheSamplesAsTheyAre) {
  std::vector<double> samples(3000);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = std::sin(2.0 * pi * static_cast<double>(i % 100) / 100.0) + 0.25;
  const auto points = resample_periods(samples, 100.0, 0, 3000);
  ASSERT_TRUE(points);
  EXPECT_EQ(points->periods, 29);  // 29 periods and the interpolation's room fit in 3000 samples
  EXPECT_EQ(points->points.count, 2900);
  EXPECT_EQ(points->groups, 1);
  EXPECT_EQ(points->first, interpolation_reach);
  for (int32_t i = 0; i < 2900; ++i)
    EXPECT_NEAR(points->points.value[static_cast<std::size_t>(i)],
                samples[static_cast<std::size_t>(i + interpolation_reach)], 1e-15);
}

TEST(Period, ResamplePeriodsChoosesPeriodsPointsAndGroups) {
  const std::vector<double> samples = make_tone(recipe_with(44100.0, 44100.0 / 123.4, {1.0, 0.5}));
  const struct {
    int64_t first;
    int64_t count;
    int32_t periods;
    int32_t points;  // the cheapest transform from periods * 123.4 up
    int32_t groups;
  } cases[] = {
      {0, 26000, 33, 4096, 6},    // 4072.2 -> 4096 = 2^12, not 4080 = 2^4 * 3 * 5 * 17
      {5000, 4200, 33, 4096, 1},  // room for 33 periods only once
      {5000, 1000, 7, 864, 1},    // 863.8 -> 864 = 2^5 * 3^3
      {5000, 150, 0, 0, 0},       // no whole period with room around it
      {30000, 10000, 0, 0, 0},    // beyond the samples
  };
  for (const auto& c : cases) {
    const auto points = resample_periods(samples, 123.4, c.first, c.count);
    ASSERT_EQ(points.has_value(), c.periods > 0) << c.first << " " << c.count;
    if (!points) continue;
    EXPECT_EQ(points->periods, c.periods) << c.count;
    EXPECT_EQ(points->points.count, c.points) << c.count;
    EXPECT_EQ(points->groups, c.groups) << c.count;
    EXPECT_LE(points->end, static_cast<double>(c.first + c.count - interpolation_reach));
  }
  EXPECT_FALSE(resample_periods(samples, 4096.5, 0, 26000));  // more than max_points samples per period
}

// Groups summed sample by sample (where places near whole samples abound)
// and groups interpolated each (where they do not) read every harmonic,
// up to near 0.45 of the sample rate, at its exact amplitude.
TEST(Period, ResamplePeriodsSummedAndInterpolatedGroupsReadExactAmplitudes) {
  const struct {
    double period;
    double seconds;
    int32_t high;  // a harmonic near 0.45 of the sample rate
    bool summed;
  } cases[] = {
      {77.77, 1.7, 35, true},       // 16 groups of 52 periods, about 50 places each
      {2500.37, 1.2, 1125, false},  // 16 groups of one period, a place each
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.period);
    std::vector<double> amplitudes(static_cast<std::size_t>(c.high), 0.0);
    for (std::size_t h = 1; h <= 8; ++h) amplitudes[h - 1] = 1.0 / static_cast<double>(h);
    amplitudes.back() = 0.3;
    tone_recipe recipe = recipe_with(44100.0, 44100.0 / c.period, amplitudes);
    recipe.seconds = c.seconds;
    const std::vector<double> samples = make_tone(recipe);
    const int64_t first = std::llround(recipe.attack * 44100.0);
    const int64_t count = std::llround((c.seconds - recipe.release) * 44100.0) - first;
    const auto points = resample_periods(samples, c.period, first, count);
    ASSERT_TRUE(points);
    EXPECT_EQ(points->groups, 16);
    EXPECT_EQ(!points->shifts.empty(), c.summed);
    for (const double shift : points->shifts) EXPECT_LE(std::fabs(shift), 1.0 / 16.0);
    const spectrum harmonics = harmonic_spectrum(analyse_points(points->points), *points);
    const double scale = points->points.count / 2.0;
    for (std::size_t h = 1; h <= amplitudes.size(); ++h)
      EXPECT_NEAR(harmonics.harmonic(static_cast<int64_t>(h)) / scale, amplitudes[h - 1], 2e-5) << "harmonic " << h;
  }
}

TEST(Period, SmoothLengthSmallestLengthOfSmallFactors) {
  const struct {
    int32_t at_least;
    int32_t most;
    int32_t length;
  } cases[] = {{-5, max_points, 1},      {1, max_points, 1},       {37, max_points, 37},
               {41, max_points, 42},     {1021, max_points, 1023}, {4093, max_points, 4095},
               {4096, max_points, 4096}, {4097, max_points, 0},    {4097, 16384, 4104}};
  for (const auto& c : cases) EXPECT_EQ(smooth_length_from(c.at_least, c.most), c.length) << c.at_least;
}

TEST(Period, CheapLengthLeastCostWithinThreePercent) {
  const struct {
    int32_t at_least;
    int32_t most;
    int32_t length;
    int64_t cost;  // n times the sum of p - 1
  } cases[] = {
      {1, max_points, 1, 0},
      {41, max_points, 42, 42 * (1 + 2 + 6)},                   // 41 is prime
      {864, max_points, 864, 864 * (5 * 1 + 3 * 2)},            // 2^5 * 3^3 is already the cheapest
      {2900, max_points, 2916, 2916 * (2 * 1 + 6 * 2)},         // 2^2 * 3^6, not 2^2 * 5^2 * 29
      {3912, max_points, 4000, 4000 * (5 * 1 + 3 * 4)},         // 2^5 * 5^3, not 3915 = 3^3 * 5 * 29
      {3912, 3999, 3920, 3920 * (4 * 1 + 4 + 2 * 6)},           // 2^4 * 5 * 7^2
      {4073, max_points, 4096, 4096 * 12},                      // beyond 3% only up to `most`
      {4097, max_points, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cheap_length_from(c.at_least, c.most), c.length) << c.at_least;
    EXPECT_EQ(transform_cost(c.length), c.cost) << c.length;
  }
  EXPECT_EQ(transform_cost(41 * 2), 0);  // a factor above 37
}

TEST(Period, HarmonicSpectrumBinKhIsHarmonicHAndOnlyHarmonicsMakeThePeak) {
  spectrum bins;
  bins.points = 20;
  for (int32_t b = 0; b < 20; ++b) bins.magnitude[static_cast<std::size_t>(b)] = 100.0 + b;
  bins.magnitude[0] = 5000.0;  // a constant offset
  bins.magnitude[7] = 4000.0;  // between harmonics
  bins.magnitude[9] = 300.0;   // harmonic 3
  bins.peak = 5000.0;
  const spectrum s = harmonic_spectrum(bins, 3);
  EXPECT_EQ(s.points, 4);  // harmonics 1..3: bins 3, 6, 9 lie below 10
  EXPECT_EQ(s.magnitude[0], 5000.0);
  EXPECT_EQ(s.magnitude[1], 103.0);
  EXPECT_EQ(s.magnitude[2], 106.0);
  EXPECT_EQ(s.magnitude[3], 300.0);
  EXPECT_EQ(s.peak, 300.0);
  EXPECT_EQ(harmonic_level(s, 3), 127);
  EXPECT_EQ(s.harmonic(4), 0.0);  // bin 12 mirrors bin 8

  bins.points = 19;  // bin 9 still lies below 9.5
  EXPECT_EQ(harmonic_spectrum(bins, 3).points, 4);
  bins.points = 18;  // bin 9 is the half-way bin
  EXPECT_EQ(harmonic_spectrum(bins, 3).points, 3);
}

TEST(Period, NotesNearestNoteAndCents) {
  const struct {
    double frequency;
    const char* name;
    int octave;
    double cents;
  } cases[] = {
      {440.0, "A", 4, 0.0},     {261.63, "C", 4, 0.03}, {445.0, "A", 4, 19.56},  {30.0, "B", 0, -49.36},
      {1500.0, "F#", 6, 23.26}, {16.3516, "C", 0, 0.0}, {15.0, "B", -1, -49.36}, {4186.01, "C", 8, 0.0},
  };
  for (const auto& c : cases) {
    const note n = nearest_note(c.frequency);
    EXPECT_EQ(n.name, c.name) << c.frequency;
    EXPECT_EQ(n.octave, c.octave) << c.frequency;
    EXPECT_NEAR(n.cents, c.cents, 0.01) << c.frequency;
  }
  EXPECT_DOUBLE_EQ(period_from_frequency(441.0, 44100.0), 100.0);
}

}  // namespace
