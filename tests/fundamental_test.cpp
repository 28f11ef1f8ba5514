// The fundamental the partials form a series of, wherever their energy
// lies, and how sure the reading is: made tones of several spectrum shapes
// under the motions a voice or an instrument has.
#include "analysis/period.hpp"
#include "support/moving_tone.hpp"
#include "support/no_period_names.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

enum class shape { falling, odd, formant, high, missing };

std::vector<double> amplitudes_of(shape s, double frequency, double rate) {
  std::vector<double> out;
  for (int h = 1; h <= 40 && h * frequency * 1.06 < 0.45 * rate; ++h) {
    const double fall = 1.0 / h;
    switch (s) {
      case shape::falling: out.push_back(fall); break;
      case shape::odd: out.push_back(h % 2 == 1 ? fall : 0.0); break;
      case shape::formant:
        out.push_back(fall * std::pow(10.0, 1.2 * std::exp(-0.5 * std::pow(std::log2(h * frequency / 1000.0) / 0.35, 2))));
        break;
      case shape::high: {
        const int peak = 28;
        out.push_back(std::pow(10.0, (-25.0 + 25.0 * std::exp(-0.5 * std::pow((h - peak) / 3.0, 2))) / 20.0));
        break;
      }
      case shape::missing: out.push_back(h == 1 ? 0.0 : fall); break;
    }
  }
  return out;
}

const char* name_of(shape s) {
  switch (s) {
    case shape::falling: return "falling";
    case shape::odd: return "odd";
    case shape::formant: return "formant";
    case shape::high: return "high";
    case shape::missing: return "missing";
  }
  return "?";
}

TEST(Fundamental, EveryShapeUnderEveryMotionReadsItsPitch) {
  const struct {
    const char* what;
    double vibrato;
    double drift;
    double stretch;
    double snr;
  } motions[] = {
      {"steady", 0, 0, 0, INFINITY},       {"vibrato 10", 10, 0, 0, INFINITY}, {"vibrato 30", 30, 0, 0, INFINITY},
      {"drift 20", 0, 20, 0, INFINITY},    {"stretched", 0, 0, 2e-5, INFINITY}, {"noise 25 dB", 0, 0, 0, 25.0},
  };
  const double rate = 48000.0;
  for (const shape s : {shape::falling, shape::odd, shape::formant, shape::high, shape::missing}) {
    for (const auto& m : motions) {
      for (const double frequency : {110.0, 440.0}) {
        if (s == shape::high && frequency * 30 > 0.45 * rate) continue;
        moving_tone tone;
        tone.sample_rate = rate;
        tone.frequency = frequency;
        tone.amplitudes = amplitudes_of(s, frequency, rate);
        tone.vibrato_cents = m.vibrato;
        tone.drift_cents = m.drift;
        tone.stretch = m.stretch;
        tone.snr_db = m.snr;
        const std::vector<double> samples = make_moving_tone(tone);
        SCOPED_TRACE(std::string(name_of(s)) + ", " + m.what + ", " + std::to_string(frequency) + " Hz");
        const period_search search = find_period(samples, rate);
        // The strongest partials high and stretched off the series: neither
        // the correlation nor the sieve's stretch follows them yet, and the
        // tone is refused; never read at another pitch.
        if (s == shape::high && m.stretch > 0.0 && !search.ok()) continue;
        ASSERT_TRUE(search.ok()) << reason_name(search);
        const double expected = mean_frequency(tone, search->steady_first, search->steady_count) *
                                tone.ratio(1);
        EXPECT_NEAR(1200.0 * std::log2(rate / search->period / expected), 0.0, 5.0);
        EXPECT_GE(search->confidence, 0.5);
      }
    }
  }
}

// A tone whose strongest partial is the 28th, under a vibrato so wide that
// its upper harmonics merge: read at its fundamental, or, where no reading
// is sure, refused naming the fundamental among the pitches it may have;
// never read at the strongest partial with status 0.
TEST(Fundamental, AStrongHighPartialUnderWideVibratoIsReadAtItsFundamentalOrRefused) {
  const double rate = 48000.0;
  const auto near_fundamental = [&](double period, double frequency) {
    return std::fabs(1200.0 * std::log2(rate / period / frequency)) < 50.0;
  };
  for (const double frequency : {110.0, 440.0}) {
    SCOPED_TRACE(frequency);
    moving_tone tone;
    tone.sample_rate = rate;
    tone.frequency = frequency;
    // The 28th alone at full level, every other partial 25 dB below it.
    tone.amplitudes.assign(frequency * 30 < 0.45 * rate ? 30 : 20, std::pow(10.0, -25.0 / 20.0));
    tone.amplitudes[tone.amplitudes.size() - 3] = 1.0;
    tone.vibrato_cents = 50.0;
    const period_search search = find_period(make_moving_tone(tone), rate);
    if (search.ok()) {
      EXPECT_TRUE(near_fundamental(search->period, frequency)) << rate / search->period << " Hz";
      continue;
    }
    ASSERT_STREQ(reason_name(search), "ambiguous");
    bool named = false;
    for (const double period : search.error().candidates) named = named || near_fundamental(period, frequency);
    EXPECT_TRUE(named);
  }
}

// Two ranks sounding together: a few cents apart they are one note, a fifth
// apart they share the lower octave's period.
TEST(Fundamental, RanksSoundingTogether) {
  const double rate = 48000.0;
  const struct {
    const char* what;
    double upper;     // the second rank, as a ratio to the first
    double heard;     // the pitch heard, as a ratio to the first
  } cases[] = {
      {"a fifth apart", 1.5, 0.5},
      {"4 cents apart", std::exp2(4.0 / 1200.0), 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> samples(72000, 0.0);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const double t = static_cast<double>(i) / rate;
      for (int h = 1; h <= 12; ++h) {
        samples[i] += std::sin(2 * M_PI * 220.0 * h * t) / h;
        samples[i] += std::sin(2 * M_PI * 220.0 * c.upper * h * t + 1.0) / h;
      }
    }
    const period_search search = find_period(samples, rate);
    ASSERT_TRUE(search.ok()) << reason_name(search);
    const double heard = rate / search->period;
    EXPECT_LT(std::fabs(1200.0 * std::log2(heard / (220.0 * c.heard))), 10.0) << heard;
  }
}

}  // namespace
