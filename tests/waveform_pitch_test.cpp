// The pitch of waveforms made sample by sample from a phase, with no
// band-limiting, as simple synthesisers make them, and the two ends of the
// periods looked for. A naive waveform's harmonics above half the rate fold
// back between its harmonics, so its samples repeat exactly only after many
// periods, if ever; the period found must still be the one heard.
#include "analysis/period.hpp"

#include "support/no_period_names.hpp"
#include "support/tone.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <numbers>
#include <ostream>
#include <span>
#include <string>
#include <vector>

using namespace partigen;

namespace {

using std::numbers::pi;
constexpr double amplitude = 0.8;
constexpr double cents_tolerance = 5.0;

// The naive waveform, rounded to 16 bits as it would be stored. Faded
// tones have linear fades, as an editor puts on a note cut from a longer
// recording: the level changes, so the steady part must leave them out.
std::vector<double> naive_tone(naive_shape shape, double rate, double frequency, double seconds, bool faded) {
  tone_recipe recipe;
  recipe.naive = shape;
  recipe.peak = amplitude;
  recipe.sample_rate = rate;
  recipe.frequency = frequency;
  recipe.seconds = seconds;
  recipe.attack = faded ? 0.1 : 0.0;
  recipe.release = faded ? 0.2 : 0.0;
  recipe.sixteen_bit = true;
  return make_tone(recipe);
}

// The rule the search refuses by: faster than 0.45 of the rate, or a
// period longer than the 4096 points of the analysis.
bool out_of_range(double rate, double frequency) {
  const period_limits limits;
  const double period = rate / frequency;
  return period > limits.longest_period || period < limits.shortest_period;
}

double cents_between(double found, double expected) { return 1200.0 * std::log2(found / expected); }

// Found within the tolerance, or refused as out of range exactly where the
// rule says so.
void expect_heard(std::span<const double> samples, double rate, double frequency) {
  const period_search search = find_period(samples, rate);
  if (out_of_range(rate, frequency)) {
    EXPECT_FALSE(search.ok()) << "read as " << (search.ok() ? rate / search->period : 0.0) << " Hz";
    EXPECT_STREQ(reason_name(search), "out of range");
    return;
  }
  ASSERT_TRUE(search.ok()) << reason_name(search);
  const double found = rate / search->period;
  EXPECT_NEAR(cents_between(found, frequency), 0.0, cents_tolerance) << "read as " << found << " Hz";
}

struct naive_case {
  naive_shape shape;
  double rate;
  double frequency;
  double seconds;
  bool faded;
};

// Three pitches a rate, for every shape: 16 Hz, a fifth of the rate, and
// one between them that moves up the span (log-uniform) from rate to rate,
// so that together the rates cover it. Half of the tones are faded, in
// turn, so that every shape meets fades at every rate. 16 Hz at 96000 is
// 6000 samples, beyond the longest period, and must be refused. Half a
// second at the highest rate, as many samples as a second at 48000, keeps
// the table quick under the sanitizers.
std::vector<naive_case> naive_cases() {
  constexpr naive_shape shapes[] = {naive_shape::sine, naive_shape::square, naive_shape::sawtooth,
                                    naive_shape::triangle, naive_shape::trapezium};
  constexpr double rates[] = {22050.0, 44100.0, 48000.0, 96000.0};
  constexpr int rate_count = static_cast<int>(std::size(rates));
  std::vector<naive_case> cases;
  for (int r = 0; r < rate_count; ++r) {
    const double rate = rates[r];
    const double highest = rate / 5.0;
    const double between = 16.0 * std::pow(highest / 16.0, (r + 1.0) / (rate_count + 1.0));
    const double seconds = rate > 48000.0 ? 0.5 : 1.0;
    int row = 0;
    for (const double frequency : {16.0, between, highest})
      for (const naive_shape shape : shapes) cases.push_back({shape, rate, frequency, seconds, row++ % 2 == 1});
  }
  return cases;
}

// Names the case in a failure and in the list of tests, not its bytes.
void PrintTo(const naive_case& c, std::ostream* out) {
  *out << naive_shape_name(c.shape) << " at " << c.frequency << " Hz, " << c.rate << " a second"
       << (c.faded ? ", faded" : "");
}

class WaveformPitch : public testing::TestWithParam<naive_case> {};

TEST_P(WaveformPitch, NaiveWaveformPitchIsTheSynthesisedOne) {
  const naive_case& c = GetParam();
  expect_heard(naive_tone(c.shape, c.rate, c.frequency, c.seconds, c.faded), c.rate, c.frequency);
}

std::string naive_case_name(const testing::TestParamInfo<naive_case>& info) {
  const naive_case& c = info.param;
  char text[96];
  const std::string_view shape = naive_shape_name(c.shape);
  std::snprintf(text, sizeof text, "%.*s_%.0fHz_at_%.0fHz%s", static_cast<int>(shape.size()), shape.data(), c.rate, c.frequency,
                c.faded ? "_faded" : "");
  return text;
}

INSTANTIATE_TEST_SUITE_P(Table, WaveformPitch, testing::ValuesIn(naive_cases()), naive_case_name);

// A sum of harmonics of `frequency`, harmonic h at amplitudes[h - 1], none
// at or above half the rate, rounded to 16 bits.
std::vector<double> harmonic_tone(double rate, double frequency, const std::vector<double>& amplitudes,
                                  double seconds) {
  double total = 0.0;
  for (const double a : amplitudes) total += a;
  tone_recipe recipe;
  recipe.sample_rate = rate;
  recipe.frequency = frequency;
  recipe.seconds = seconds;
  for (std::size_t h = 1; h <= amplitudes.size(); ++h) {
    recipe.amplitudes.push_back(amplitude / total * amplitudes[h - 1]);
    recipe.phases.push_back(2.0 * pi * 0.1 * static_cast<double>(h));
  }
  recipe.sixteen_bit = true;
  return make_tone(recipe);
}

struct range_end_case {
  double rate;
  double period;  // samples
  std::vector<double> amplitudes;
};

// Just inside each end of the periods looked for, found; just outside,
// refused rather than read as a multiple or a fraction. The ends are
// counted in samples, whatever the rate. The shortest periods hold only a
// fundamental below half the rate; the longest have a few harmonics, as a
// low note has.
TEST_F(WaveformPitch, PeriodRangeEndsInsideFoundOutsideRefused) {
  const std::vector<double> low_note = {1.0, 0.6, 0.4, 0.25, 0.15};
  // 21.8 Hz at 96000 is beyond the longest period, though it would be
  // found at 44100.
  const range_end_case cases[] = {
      {44100.0, 2.3, {1.0}}, {96000.0, 2.3, {1.0}},       {44100.0, 2.1, {1.0}},
      {96000.0, 2.1, {1.0}}, {44100.0, 4000.0, low_note}, {96000.0, 4400.0, low_note},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.period) + " samples at " + std::to_string(static_cast<int>(c.rate)));
    const double frequency = c.rate / c.period;
    // A dozen periods let the long ones show a steady part; the short ones
    // need little.
    const double seconds = std::max(0.2, 12.0 * c.period / c.rate);
    expect_heard(harmonic_tone(c.rate, frequency, c.amplitudes, seconds), c.rate, frequency);
  }
}

}  // namespace
