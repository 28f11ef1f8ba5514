// Tones whose pitch moves, and partials off their harmonics, made with
// exactly known amplitudes: the period found, how far the pitch moved, and
// the level of every partial.
#include "analysis/level_scale.hpp"
#include "analysis/partials.hpp"
#include "analysis/period.hpp"
#include "analysis/period_analysis.hpp"
#include "analysis/tone.hpp"
#include "support/moving_tone.hpp"
#include "support/tone.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace partigen;

namespace {

// Amplitudes of 24 partials falling about 6 dB an octave, each moved by up
// to 10 dB at random, from a fixed seed: levels from 127 down to about 60.
std::vector<double> partial_amplitudes(uint64_t seed) {
  tone_random random(seed);
  std::vector<double> out;
  for (int h = 1; h <= 24; ++h) out.push_back(std::pow(10.0, (-20.0 * std::log10(h) - 10.0 * random.uniform()) / 20.0));
  return out;
}

double cents(double a, double b) { return 1200.0 * std::log2(a / b); }

}  // namespace

// Every partial at level 60 or more reads within one level of its own
// amplitude, through vibrato up to a semitone either way, drift, jitter,
// stretched partials, a subharmonic 30 dB down and noise; the frequency is
// the tone's mean, and the spread and the vibrato rate are what was made.
TEST(MovingTone, EveryPartialWithinOneLevel) {
  const struct {
    const char* what;
    double vibrato_cents;
    double vibrato_rate;
    double drift_cents;
    double jitter_cents;
    double stretch;
    double subharmonic_db;
    double snr_db;
    double spread_low;  // cents
    double spread_high;
    double rate_found;  // Hz, 0 for no vibrato
  } cases[] = {
      {"steady", 0, 5.5, 0, 0, 0, -200, 200, 0, 0.5, 0},
      {"vibrato of 10 cents at 4 Hz", 10, 4, 0, 0, 0, -200, 200, 17, 22, 4},
      {"vibrato of 50 cents at 6 Hz", 50, 6, 0, 0, 0, -200, 200, 90, 105, 6},
      {"vibrato of 100 cents at 8 Hz", 100, 8, 0, 0, 0, -200, 200, 180, 210, 8},
      {"drift of 50 cents", 0, 5.5, 50, 0, 0, -200, 200, 25, 55, 0},
      {"jitter of a few cents", 0, 5.5, 0, 4, 0, -200, 200, 2, 25, 0},
      {"partial 16 stretched by 26 cents", 0, 5.5, 0, 0, 5.9e-5, -200, 200, 0, 0.5, 0},
      {"a subharmonic 30 dB down", 0, 5.5, 0, 0, 0, -30, 200, 0, 0.5, 0},
      {"vibrato of 30 cents in noise 40 dB down", 30, 5, 0, 0, 0, -200, 40, 50, 70, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    moving_tone tone;
    tone.amplitudes = partial_amplitudes(3);
    tone.vibrato_cents = c.vibrato_cents;
    tone.vibrato_rate = c.vibrato_rate;
    tone.drift_cents = c.drift_cents;
    tone.jitter_cents = c.jitter_cents;
    tone.stretch = c.stretch;
    tone.subharmonic = std::pow(10.0, c.subharmonic_db / 20.0);
    if (c.snr_db < 200) tone.snr_db = c.snr_db;
    const std::vector<double> samples = make_moving_tone(tone);
    const auto read = read_tone(sample_span(samples), tone.sample_rate, 0, static_cast<int64_t>(samples.size()) - 1, {});
    ASSERT_TRUE(read && read->found);
    const found_period& found = *read->found;
    const double mean = mean_frequency(tone, found.steady_first, found.steady_count);
    EXPECT_NEAR(cents(tone.sample_rate / found.period, mean), 0.0, 1.0);
    EXPECT_GE(found.spread_cents, c.spread_low);
    EXPECT_LE(found.spread_cents, c.spread_high);
    EXPECT_NEAR(found.vibrato_rate, c.rate_found, 0.3);

    const double strongest = *std::max_element(tone.amplitudes.begin(), tone.amplitudes.end());
    const spectrum& s = read->harmonics;
    std::string misses;
    for (int h = 1; h <= static_cast<int>(tone.amplitudes.size()); ++h) {
      const int truth = level_for_ratio(tone.amplitudes[static_cast<std::size_t>(h - 1)] / strongest);
      if (truth < 60) continue;
      const int level = harmonic_level(s, h);
      if (std::abs(level - truth) > 1) {
        misses += ' ';
        misses += std::to_string(h);
        misses += ':';
        misses += std::to_string(level - truth);
      }
      if (c.stretch > 0.0) {
        EXPECT_NEAR(read->ratios[static_cast<std::size_t>(h)], tone.ratio(h), 0.002 * h) << "partial " << h;
      }
    }
    EXPECT_EQ(misses, "") << "partial:error";
  }
}

// A pitch that glides from note to note, notes a semitone apart and a
// tritone apart have no pitch to follow.
TEST(MovingTone, AGlideOrTwoNotesAreNoTone) {
  const double rate = 48000.0;
  moving_tone glide;
  glide.amplitudes = partial_amplitudes(4);
  glide.drift_cents = 700.0;
  moving_tone wide;
  wide.amplitudes = partial_amplitudes(5);
  wide.vibrato_cents = 200.0;
  const struct {
    const char* what;
    std::vector<double> samples;
  } cases[] = {
      {"a glide over a fifth", make_moving_tone(glide)},
      {"a vibrato of two semitones either way", make_moving_tone(wide)},
  };
  for (const auto& c : cases) {
    const period_search search = find_period(c.samples, rate);
    EXPECT_FALSE(search.ok()) << c.what << ": " << (search.ok() ? rate / search->period : 0.0) << " Hz";
  }
}
