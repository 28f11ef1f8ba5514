// Each harmonic followed through a note, on made tones whose every
// harmonic has a known envelope: a linear rise, an exponential decay to a
// held level, and an exponential release, each its own.
#include "analysis/envelopes.hpp"
#include "analysis/level_scale.hpp"
#include "analysis/tone.hpp"
#include "support/tone.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

using namespace partigen;

namespace {

// The note begins at 0.1 s, its release begins at 1.2 s, and it is rendered for 1.6 s, which is
// 70560 samples at this rate.
constexpr double rate = 44100.0;
constexpr double onset = 0.1;
constexpr double released = 1.2;
constexpr double length = 1.6;

struct harmonic_shape {
  double peak;        // amplitude
  double attack;      // seconds from the onset to the peak, a straight rise
  double decay_db;    // dB per second after the peak
  std::optional<double> sustain_db;  // the held level, dB under the peak; none: it decays on
  double release_db;  // dB per second from `released` on
};

// Gives the level in dB relative to the peak. Before the onset it gives minus infinity, so the
// amplitude is zero. During the attack the amplitude rises linearly, so 7 ms into harmonic 1's 14
// ms attack gives 20·log10(0.5), about −6 dB. After the peak the level falls at decay_db per
// second, no lower than the held level when there is one. From `released` on, the level falls at
// release_db per second, starting from the level it had at `released`.
double level_db(const harmonic_shape& s, double t) {
  const double from = t - onset;
  if (from <= 0.0) return -INFINITY;
  if (from < s.attack) return 20.0 * std::log10(from / s.attack);
  const auto held = [&](double at) {
    const double fallen = -s.decay_db * (at - onset - s.attack);
    return s.sustain_db ? std::max(fallen, *s.sustain_db) : fallen;
  };
  if (t < released) return held(t);
  return held(released) - s.release_db * (t - released);
}

// Minus infinity dB turns into an amplitude of exactly zero through pow.
double amplitude_at(const harmonic_shape& s, double t) { return s.peak * std::pow(10.0, level_db(s, t) / 20.0); }

struct made_note {
  std::string what;
  double frequency;
  std::vector<harmonic_shape> harmonics;
  double vibrato_cents = 0.0;
  double stretch = 0.0;  // partial h at h f sqrt(1 + stretch h^2)
  double snr_db = INFINITY;
};

// For example, a stretch of 3e-4 puts harmonic 10 at 10·sqrt(1.03), about 10.149 times the
// fundamental.
double ratio_of(const made_note& note, int h) { return h * std::sqrt(1.0 + note.stretch * h * h); }

// The phase integrated sample by sample, so that every instant's amplitude
// is known.
std::vector<double> render(const made_note& note) {
  const auto n = static_cast<std::size_t>(length * rate);
  std::vector<double> out(n, 0.0);
  double cycles = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    for (std::size_t h = 0; h < note.harmonics.size(); ++h) {
      // Every partial takes its phase from one accumulated count of fundamental cycles, so vibrato
      // bends all of them together. The 0.7 radian step per harmonic staggers their starting
      // phases.
      const double phase = 2.0 * std::numbers::pi * ratio_of(note, static_cast<int>(h + 1)) * cycles + 0.7 * static_cast<double>(h);
      out[i] += amplitude_at(note.harmonics[h], t) * std::sin(phase);
    }
    // The vibrato runs at 5.5 Hz. At 30 cents the frequency swings by about ±1.75%.
    const double f = note.frequency * std::pow(2.0, note.vibrato_cents * std::sin(2.0 * std::numbers::pi * 5.5 * t) / 1200.0);
    cycles += f / rate;
  }
  // Noise is scaled from the mean power of the rendered signal: 40 dB puts the noise power at 1e-4
  // of the tone's. The fixed seed makes every run the same.
  if (std::isfinite(note.snr_db)) {
    double power = 0.0;
    for (double x : out) power += x * x;
    power /= static_cast<double>(n);
    tone_random random(5);
    const double sigma = std::sqrt(power * std::pow(10.0, -note.snr_db / 10.0));
    for (double& x : out) x += sigma * random.gaussian();
  }
  return out;
}

// Ten harmonics, each with its own envelope.
std::vector<harmonic_shape> shapes(bool sustained) {
  std::vector<harmonic_shape> out;
  for (int h = 1; h <= 10; ++h) {
    // Harmonic h gets a peak of 0.3/h^0.8, an attack of 10 + 4h ms, a decay of 6 + 3h dB/s, a held
    // level of −4 − h dB and a release of 60 + 8h dB/s. For example, h = 1 gives 14 ms, 9 dB/s, −5
    // dB and 68 dB/s. No two harmonics share any of these values.
    out.push_back({0.3 / std::pow(h, 0.8), 0.01 + 0.004 * h, 6.0 + 3.0 * h,
                   sustained ? std::optional<double>(-4.0 - h) : std::nullopt, 60.0 + 8.0 * h});
  }
  return out;
}

// The aggregate fields fill in order: name, frequency, harmonics, vibrato, stretch, SNR.
std::vector<made_note> made_notes() {
  return {
      {"steady", 220.0, shapes(true)},
      {"vibrato of 30 cents", 220.0, shapes(true), 30.0},
      {"stretched partials that decay", 130.81, shapes(false), 0.0, 3e-4},
      {"noise 40 dB under the tone", 329.63, shapes(true), 0.0, 0.0, 40.0},
  };
}

struct followed {
  std::vector<double> samples;
  harmonic_envelopes envelopes;
};

followed follow(const made_note& note) {
  // When read_tone fails, the envelopes stay default-constructed and empty. The failed EXPECT
  // still lets the caller's later ASSERTs stop the test.
  followed out{render(note), {}};
  const sample_span span(out.samples);
  const auto reading = read_tone(span, rate, 0, span.size() - 1, tone_request{});
  EXPECT_TRUE(static_cast<bool>(reading)) << note.what;
  if (reading) out.envelopes = follow_harmonics(span, rate, 0, span.size() - 1, *reading, 10);
  return out;
}

TEST(Envelopes, EachFrameReadsEachHarmonicWithinALevelOfItsKnownAmplitude) {
  for (const made_note& note : made_notes()) {
    const followed got = follow(note);
    double strongest = 0.0;
    for (const harmonic_shape& s : note.harmonics) strongest = std::max(strongest, s.peak);
    int counted = 0;
    int within = 0;
    for (const envelope_frame& frame : got.envelopes.frames) {
      const double t = static_cast<double>(frame.centre) / rate;
      for (std::size_t h = 0; h < note.harmonics.size(); ++h) {
        // Harmonics whose true level is under 60 are not counted. Each counted one passes only if
        // its read level is within one step of the truth.
        const int truth = level_for_ratio(amplitude_at(note.harmonics[h], t) / strongest);
        if (truth < 60) continue;
        ++counted;
        within += std::abs(level_for_ratio(frame.magnitude[h] / got.envelopes.strongest) - truth) <= 1 ? 1 : 0;
      }
    }
    // More than 1000 counted readings give the 98% threshold enough samples to mean something.
    ASSERT_GT(counted, 1000) << note.what;
    EXPECT_GE(within, 0.98 * counted) << note.what << ": " << within << " of " << counted;
    // Frames at most 10 ms apart, the pitch followed through the note.
    const auto& frames = got.envelopes.frames;
    ASSERT_GE(frames.size(), 2U);
    // 0.01 s at this rate is 441 samples.
    EXPECT_LE(frames[1].centre - frames[0].centre, static_cast<int64_t>(0.01 * rate));
    const envelope_frame& middle = frames[frames.size() / 2];
    ASSERT_TRUE(middle.frequency.has_value()) << note.what;
    // A 2% tolerance on the frequency is about 34 cents.
    EXPECT_NEAR(*middle.frequency / note.frequency, 1.0, 0.02) << note.what;
  }
}

TEST(Envelopes, EachHarmonicsAttackDecaySustainAndReleaseAreItsOwn) {
  // Eight levels per doubling of amplitude, and a doubling is 6.02 dB, so this is about 1.329
  // levels per dB.
  constexpr double levels_per_db = 8.0 / (20.0 * std::log10(2.0));
  for (const made_note& note : made_notes()) {
    // The noisy note is skipped here.
    if (std::isfinite(note.snr_db)) continue;
    const followed got = follow(note);
    ASSERT_EQ(got.envelopes.harmonics.size(), note.harmonics.size());
    double strongest = 0.0;
    for (const harmonic_shape& s : note.harmonics) strongest = std::max(strongest, s.peak);
    for (std::size_t h = 0; h < note.harmonics.size(); ++h) {
      const harmonic_shape& truth = note.harmonics[h];
      const harmonic_envelope& shape = got.envelopes.harmonics[h];
      const std::string what = note.what + ", harmonic " + std::to_string(h + 1);
      ASSERT_TRUE(shape.heard) << what;
      // For harmonic 1 the peak is expected at 0.1 + 0.014 = 0.114 s.
      EXPECT_NEAR(shape.peak_time, onset + truth.attack, 0.006) << what;
      // The peak level is expected on a scale where the strongest peak sits at 127, with 8 levels
      // per doubling.
      EXPECT_NEAR(shape.peak_level, 8.0 * std::log2(truth.peak / strongest) + 127.0, 1.0) << what;
      ASSERT_TRUE(shape.attack.has_value()) << what;
      // The expected attack is 0.8 of the made rise: 11.2 ms for harmonic 1, with a tolerance of 2
      // ms.
      EXPECT_NEAR(*shape.attack, 0.8 * truth.attack, 0.002) << what;
      // The decay is in levels per second and negative. For harmonic 1 it is −9 × 1.329, about
      // −12, and must be within 5%.
      EXPECT_NEAR(shape.decay / (-truth.decay_db * levels_per_db), 1.0, 0.05) << what;
      if (truth.sustain_db) {
        ASSERT_TRUE(shape.sustain.has_value()) << what;
        // Harmonic 1's held level of −5 dB lies about 6.6 levels under its peak level.
        EXPECT_NEAR(*shape.sustain, shape.peak_level + *truth.sustain_db * levels_per_db, 1.0) << what;
      } else {
        EXPECT_FALSE(shape.sustain.has_value()) << what;
      }
      ASSERT_TRUE(shape.release.has_value()) << what;
      // The release is compared with the time to fall 60 dB: 60/68, about 0.88 s, for harmonic 1.
      EXPECT_NEAR(*shape.release / (60.0 / truth.release_db), 1.0, 0.05) << what;
    }
  }
}

TEST(Envelopes, ADecayingNotesReadingSaysHowFastItFell) {
  // Every harmonic falling 20 dB a second: the reading says so; a held
  // note says nothing.
  std::vector<harmonic_shape> falling;
  std::vector<harmonic_shape> holding;
  for (int h = 1; h <= 8; ++h) {
    // The falling note has no held level, so it falls 20 dB/s to the end. The holding note stays
    // at its peak, with zero decay and a held level of 0 dB, until a 2000 dB/s release silences it
    // almost at once.
    falling.push_back({0.3 / h, 0.005, 20.0, std::nullopt, 20.0});
    holding.push_back({0.3 / h, 0.005, 0.0, 0.0, 2000.0});
  }
  const std::vector<double> decaying = render({"decaying", 261.63, falling});
  const std::vector<double> held = render({"held", 261.63, holding});
  const sample_span decaying_span(decaying);
  const sample_span held_span(held);
  const auto fell = read_tone(decaying_span, rate, 0, decaying_span.size() - 1, tone_request{});
  const auto stayed = read_tone(held_span, rate, 0, held_span.size() - 1, tone_request{});
  ASSERT_TRUE(static_cast<bool>(fell));
  ASSERT_TRUE(static_cast<bool>(stayed));
  ASSERT_TRUE(fell->decay.has_value());
  EXPECT_NEAR(*fell->decay, 20.0, 1.0);
  EXPECT_FALSE(stayed->decay.has_value()) << *stayed->decay;
}

TEST(Envelopes, WhereThePitchCannotBeFollowedTheFrameSaysSo) {
  // A note, a gap of silence, then the same note: the frames in the gap
  // have no pitch, and read nothing.
  std::vector<double> samples = render(made_notes()[0]);
  // Samples 26460 up to but not including 35280 become zero.
  const auto gap_from = static_cast<std::size_t>(0.6 * rate);
  const auto gap_to = static_cast<std::size_t>(0.8 * rate);
  std::fill(samples.begin() + static_cast<std::ptrdiff_t>(gap_from), samples.begin() + static_cast<std::ptrdiff_t>(gap_to), 0.0);
  const sample_span span(samples);
  // The tone is read only from the samples before the gap.
  const auto reading = read_tone(span, rate, 0, static_cast<int64_t>(gap_from) - 1, tone_request{});
  ASSERT_TRUE(static_cast<bool>(reading));
  const harmonic_envelopes envelopes = follow_harmonics(span, rate, 0, span.size() - 1, *reading, 10);
  int gap_frames = 0;
  for (const envelope_frame& frame : envelopes.frames) {
    const double t = static_cast<double>(frame.centre) / rate;
    // Frames are counted only if their centres lie at least 20 ms inside the gap's edges.
    if (t > 0.62 && t < 0.78) {
      ++gap_frames;
      EXPECT_FALSE(frame.frequency.has_value()) << t;
      EXPECT_EQ(level_for_ratio(frame.magnitude[0] / envelopes.strongest), 0) << t;
    }
    if (t > 0.85 && t < 1.1) {
      EXPECT_TRUE(frame.frequency.has_value()) << t;
    }
  }
  // More than 20 frames in the 0.16 s window means frame centres less than about 8 ms apart.
  EXPECT_GT(gap_frames, 20);
}

}  // namespace
