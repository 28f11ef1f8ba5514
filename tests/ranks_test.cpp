// The spread of ranks that beat, read from made tones whose ranks are known.
#include "analysis/tone.hpp"
#include "support/moving_tone.hpp"
#include "support/tone.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace partigen;

namespace {

constexpr double rate = 48000.0;

// Twelve harmonics falling 2 dB each, 2.5 s with an attack and a release.
tone_recipe organ_note(double frequency, double snr_db) {
  tone_recipe recipe;
  recipe.sample_rate = rate;
  recipe.frequency = frequency;
  for (int h = 0; h < 12; ++h) recipe.amplitudes.push_back(0.25 * std::pow(0.8, h));
  recipe.seconds = 2.5;
  recipe.attack = 0.05;
  recipe.release = 0.1;
  recipe.snr_db = snr_db;
  recipe.seed = 7;
  return recipe;
}

double ranks_read(const std::vector<double>& samples) {
  const auto reading = read_tone(sample_span(samples), rate, 0, static_cast<int64_t>(samples.size()) - 1, {});
  EXPECT_TRUE(static_cast<bool>(reading));
  return reading ? reading->ranks_cents : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

// Ranks a few cents apart read as the cents between the outer ones, through
// noise 30 dB down; one rank reads 0 exactly.
TEST(Ranks, SpreadOfRanksIsTheCentsBetweenTheOuterOnes) {
  constexpr double none = std::numeric_limits<double>::infinity();
  struct ranks_case {
    const char* what;
    double frequency;
    std::vector<double> cents;
    double snr_db;
    double spread;
  };
  const ranks_case cases[] = {
      {"one rank", 220.0, {0.0}, none, 0.0},
      {"one rank in noise", 220.0, {0.0}, 30.0, 0.0},
      {"two ranks 8 cents apart", 220.0, {0.0, 8.0}, none, 8.0},
      {"two ranks 8 cents apart in noise", 440.0, {0.0, 8.0}, 30.0, 8.0},
      {"two ranks 4 cents apart, low", 110.0, {0.0, 4.0}, none, 4.0},
      {"three reeds at -12, 0 and +12 cents", 220.0, {-12.0, 0.0, 12.0}, none, 24.0},
      {"two ranks 25 cents apart, high", 880.0, {0.0, 25.0}, none, 25.0},
  };
  for (const ranks_case& c : cases) {
    const double read = ranks_read(make_ranks(organ_note(c.frequency, c.snr_db), c.cents));
    if (c.spread == 0.0) {
      EXPECT_EQ(read, 0.0) << c.what;
    } else {
      EXPECT_NEAR(read, c.spread, 0.3) << c.what;
    }
  }
}

// A vibrato splits every partial into sidebands over its own swing: neither
// the vibrato alone nor ranks under it read as ranks.
TEST(Ranks, AVibratoIsNoRanks) {
  moving_tone vibrato;
  vibrato.sample_rate = rate;
  vibrato.frequency = 220.0;
  for (int h = 0; h < 12; ++h) vibrato.amplitudes.push_back(0.25 * std::pow(0.8, h));
  vibrato.seconds = 2.5;
  vibrato.vibrato_cents = 30.0;
  vibrato.vibrato_rate = 5.5;
  EXPECT_EQ(ranks_read(make_moving_tone(vibrato)), 0.0);
}
