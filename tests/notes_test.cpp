// The notes of made melodies, whose onsets and pitches are known exactly.
#include "analysis/note_reading.hpp"
#include "analysis/notes.hpp"
#include "analysis/notes/decimated_samples.hpp"
#include "analysis/notes/noise_level.hpp"
#include "support/moving_tone.hpp"
#include "support/tone.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using namespace partigen;

namespace {

constexpr double rate = 44100.0;

struct played_note {
  double onset;    // seconds
  double seconds;  // how long it sounds, its release included
  double frequency;
  double decay_db_per_second = 0.0;  // an exponential fall after the attack, as a struck string's
  // A slow attack of this many seconds in place of 5 ms, as a breath or a
  // bow swells: a twentieth of the full level over its first half, the
  // rest over the second, so that the rise in dB slows and speeds up again.
  double swell = 0.0;
};

double swell_gain(double t, double swell) {
  if (swell <= 0.0 || t >= swell) return 1.0;
  const double half = 0.5 * swell;
  return t < half ? 0.05 * t / half : 0.05 + 0.95 * (t - half) / half;
}

// The notes added into one recording: each a sawtooth-like tone with a
// 5 ms attack and a 20 ms release, starting at its onset.
std::vector<double> melody(const std::vector<played_note>& notes, double length, double snr_db = INFINITY) {
  std::vector<double> out(static_cast<std::size_t>(length * rate), 0.0);
  uint64_t seed = 7;
  for (const played_note& n : notes) {
    tone_recipe recipe;
    recipe.sample_rate = rate;
    recipe.frequency = n.frequency;
    for (int h = 1; h <= 12; ++h) recipe.amplitudes.push_back(0.25 / h);
    recipe.seconds = n.seconds;
    recipe.attack = 0.005;
    recipe.release = 0.02;
    recipe.seed = seed++;
    const std::vector<double> tone = make_tone(recipe);
    const auto first = static_cast<std::size_t>(std::lround(n.onset * rate));
    for (std::size_t i = 0; i < tone.size() && first + i < out.size(); ++i) {
      const double t = static_cast<double>(i) / rate;
      out[first + i] += tone[i] * swell_gain(t, n.swell) * std::pow(10.0, -n.decay_db_per_second * t / 20.0);
    }
  }
  if (std::isfinite(snr_db)) {
    tone_random random(99);
    const double sigma = 0.1 * std::pow(10.0, -snr_db / 20.0);
    for (double& x : out) x += sigma * random.gaussian();
  }
  return out;
}

note_search notes_of(const std::vector<double>& samples) {
  const sample_span span(samples);
  return find_notes(span, rate, 0, span.size() - 1);
}

struct melody_case {
  std::string what;
  std::vector<played_note> played;
  double length;
  double snr_db = INFINITY;
};

TEST(Notes, EveryNoteOfAMadeMelodyIsFoundAtItsOnsetAndPitch) {
  const std::vector<melody_case> cases = {
      {"notes in turn, with rests",
       {{0.2, 0.3, 220.0}, {0.6, 0.3, 330.0}, {1.0, 0.3, 261.63}}, 1.5},
      {"a note repeated, 30 ms apart",
       {{0.2, 0.25, 392.0}, {0.48, 0.25, 392.0}, {0.76, 0.25, 392.0}, {1.04, 0.25, 392.0}}, 1.5},
      {"legato: each note starts as the one before ends",
       {{0.2, 0.3, 261.63}, {0.5, 0.3, 293.66}, {0.8, 0.3, 329.63}, {1.1, 0.3, 349.23}}, 1.6},
      {"struck notes, each over the tail of the one before",
       {{0.2, 0.8, 196.0, 20.0}, {0.6, 0.8, 246.94, 20.0}, {1.0, 0.8, 293.66, 20.0}}, 2.0},
      {"a low note and a high one",
       {{0.2, 0.5, 55.0}, {0.9, 0.4, 1760.0}}, 1.5},
      {"short notes of 100 ms",
       {{0.2, 0.1, 440.0}, {0.4, 0.1, 523.25}, {0.6, 0.1, 659.26}}, 1.0},
      {"notes in noise 30 dB down",
       {{0.2, 0.4, 311.13}, {0.7, 0.4, 207.65}}, 1.3, 30.0},
      {"slow swells, whose rise speeds up halfway",
       {{0.2, 0.5, 261.63, 0.0, 0.12}, {0.9, 0.5, 392.0, 0.0, 0.12}}, 1.6},
  };
  for (const melody_case& c : cases) {
    SCOPED_TRACE(c.what);
    const note_search search = notes_of(melody(c.played, c.length, c.snr_db));
    ASSERT_EQ(search.notes.size(), c.played.size());
    for (std::size_t i = 0; i < c.played.size(); ++i) {
      SCOPED_TRACE("note " + std::to_string(i + 1));
      const found_note& found = search.notes[i];
      EXPECT_NEAR(static_cast<double>(found.start) / rate, c.played[i].onset, 0.01);
      EXPECT_NEAR(1200.0 * std::log2(rate / found.period / c.played[i].frequency), 0.0, 20.0);
      EXPECT_LE(found.start, found.attack_end);
      EXPECT_LT(found.attack_end, found.end);
      // A note ends at the next one's onset, or near where it falls silent.
      if (i + 1 < c.played.size()) {
        EXPECT_LT(found.end, search.notes[i + 1].start);
      }
      if (i + 1 == c.played.size() || !found.ends_at_next) {
        EXPECT_NEAR(static_cast<double>(found.end) / rate, c.played[i].onset + c.played[i].seconds, 0.05);
      }
    }
  }
}

TEST(Notes, VibratoAndDriftStayOneNote) {
  for (const double vibrato : {30.0, 100.0}) {
    SCOPED_TRACE("vibrato of " + std::to_string(vibrato) + " cents");
    moving_tone tone;
    tone.sample_rate = rate;
    tone.frequency = 330.0;
    tone.amplitudes = {0.3, 0.15, 0.1, 0.07};
    tone.seconds = 1.5;
    tone.vibrato_cents = vibrato;
    tone.drift_cents = 40.0;
    std::vector<double> samples(static_cast<std::size_t>(0.2 * rate), 0.0);
    const std::vector<double> held = make_moving_tone(tone);
    samples.insert(samples.end(), held.begin(), held.end());
    samples.resize(samples.size() + static_cast<std::size_t>(0.2 * rate), 0.0);
    const note_search search = notes_of(samples);
    ASSERT_EQ(search.notes.size(), 1u);
    EXPECT_NEAR(static_cast<double>(search.notes[0].start) / rate, 0.2, 0.01);
  }
}

TEST(Notes, ASemitoneAfterAGlideIsANoteOfItsOwn) {
  // Legato, as a flute plays it: E4, a glide of 80 ms, F4, with no dip in
  // the level. The glide must not carry the note's pitch along with it.
  const double from = 329.63;
  const double to = 349.23;
  std::vector<double> samples(static_cast<std::size_t>(0.2 * rate), 0.0);
  double cycles = 0.0;
  const auto glide_start = static_cast<std::size_t>(0.5 * rate);
  const auto glide_end = static_cast<std::size_t>(0.58 * rate);
  for (std::size_t i = 0; i < static_cast<std::size_t>(1.1 * rate); ++i) {
    const double along = i < glide_start ? 0.0
                         : i >= glide_end ? 1.0
                                          : static_cast<double>(i - glide_start) / static_cast<double>(glide_end - glide_start);
    const double f = from * std::pow(to / from, along);
    double x = 0.0;
    for (int h = 1; h <= 6; ++h) x += 0.25 / h * std::sin(2.0 * std::numbers::pi * h * cycles);
    const double ramp = std::min(1.0, static_cast<double>(i) / (0.02 * rate));
    samples.push_back(ramp * x);
    cycles += f / rate;
  }
  samples.resize(samples.size() + static_cast<std::size_t>(0.2 * rate), 0.0);
  const note_search search = notes_of(samples);
  ASSERT_EQ(search.notes.size(), 2u);
  EXPECT_NEAR(rate / search.notes[0].period, from, from * 0.003);
  EXPECT_NEAR(rate / search.notes[1].period, to, to * 0.003);
  EXPECT_NEAR(static_cast<double>(search.notes[1].start) / rate, 0.7, 0.06);
}

TEST(Notes, AGlideIsOneNote) {
  // A fall of three semitones over 1.2 s, as a spoken vowel falls: each
  // stretch strays from the pitch before it, but none is a new note.
  std::vector<double> samples(static_cast<std::size_t>(0.2 * rate), 0.0);
  double cycles = 0.0;
  const auto length = static_cast<std::size_t>(1.2 * rate);
  for (std::size_t i = 0; i < length; ++i) {
    const double f = 220.0 * std::pow(2.0, -3.0 / 12.0 * static_cast<double>(i) / static_cast<double>(length));
    double x = 0.0;
    for (int h = 1; h <= 6; ++h) x += 0.25 / h * std::sin(2.0 * std::numbers::pi * h * cycles);
    const double ramp = std::min({1.0, static_cast<double>(i) / (0.02 * rate), static_cast<double>(length - i) / (0.02 * rate)});
    samples.push_back(ramp * x);
    cycles += f / rate;
  }
  samples.resize(samples.size() + static_cast<std::size_t>(0.2 * rate), 0.0);
  const note_search search = notes_of(samples);
  ASSERT_EQ(search.notes.size(), 1u);
  EXPECT_NEAR(static_cast<double>(search.notes[0].start) / rate, 0.2, 0.01);
  EXPECT_NEAR(static_cast<double>(search.notes[0].end) / rate, 1.4, 0.03);
}

TEST(Notes, ANoteOverTheTailOfTheOneBeforeIsReadAtItsOwnPitch) {
  // Notes a major third apart in just intonation, each struck over the
  // ringing tail of the one before: together they repeat exactly at a
  // common period, 2 octaves under the first, which a search over the
  // whole note finds first.
  const std::vector<played_note> played = {
      {0.2, 0.9, 200.0, 20.0}, {0.6, 0.9, 250.0, 20.0}, {1.0, 0.9, 300.0, 20.0}};
  const std::vector<double> samples = melody(played, 2.2);
  const sample_span span(samples);
  const note_search search = find_notes(span, rate, 0, span.size() - 1);
  ASSERT_EQ(search.notes.size(), played.size());
  for (std::size_t i = 0; i < played.size(); ++i) {
    SCOPED_TRACE("note " + std::to_string(i + 1));
    const result<tone_reading, tone_failure> reading = read_note(span, rate, search.notes, i, 0, span.size() - 1);
    ASSERT_TRUE(reading);
    EXPECT_NEAR(1200.0 * std::log2(rate / reading->taken.period / played[i].frequency), 0.0, 10.0);
  }
}

TEST(Notes, TheLowerRateKeepsWhatItCanHoldAndDropsWhatWouldFoldBack) {
  // At 44100 Hz taken down to 22050 Hz: 5 kHz passes whole, 13 kHz (which
  // would fold back onto 9050 Hz) is gone; samples outside the region are
  // silence.
  const struct {
    double frequency;
    double low;
    double high;
  } cases[] = {{5000.0, 0.99, 1.01}, {13000.0, 0.0, 0.003}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frequency);
    std::vector<double> x(static_cast<std::size_t>(0.2 * rate));
    for (std::size_t i = 0; i < x.size(); ++i)
      x[i] = std::sin(2.0 * std::numbers::pi * c.frequency * static_cast<double>(i) / rate);
    const sample_span span(x);
    const decimated_samples lower(span, 1000, 7000, 2);
    ASSERT_EQ(lower.size(), 3001);
    std::vector<double> y(1000);
    lower.read(1000, y);
    double peak = 0.0;
    for (const double v : y) peak = std::max(peak, std::fabs(v));
    EXPECT_GE(peak, c.low);
    EXPECT_LE(peak, c.high);
    std::vector<double> edge(2);
    lower.read(-40, edge);
    EXPECT_EQ(edge[0], 0.0);
  }
}

TEST(Notes, TheNoiseIsTheQuietestTenthOnlyWhereThatIsNoNote) {
  // 100 frames: `quiet` of them at -60 dB, with a pitch or not, the rest
  // notes at -20 dB; `silent` more of digital silence.
  const struct {
    std::string what;
    int quiet;
    bool quiet_pitched;
    double quiet_db;
    int silent;
    double noise_db;
  } cases[] = {
      {"noise between the notes", 30, false, -60.0, 0, -60.0},
      {"a tenth or more silent", 30, false, -60.0, 20, -300.0},
      {"the quietest frames are notes' tails", 30, true, -60.0, 0, -300.0},
      {"breathy attacks close under the notes", 30, false, -30.0, 0, -300.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<judged_frame> frames;
    for (int i = 0; i < 100; ++i) frames.push_back(i < c.quiet ? judged_frame{c.quiet_db, c.quiet_pitched} : judged_frame{-20.0, true});
    for (int i = 0; i < c.silent; ++i) frames.push_back({-300.0, false});
    EXPECT_EQ(noise_level_db(frames, 20.0), c.noise_db);
  }
}

TEST(Notes, NoNoteInSilenceNoiseOrABlip) {
  std::vector<double> silence(static_cast<std::size_t>(rate), 0.0);
  EXPECT_TRUE(notes_of(silence).notes.empty());

  std::vector<double> noise(static_cast<std::size_t>(rate));
  tone_random random(5);
  for (double& x : noise) x = 0.1 * random.gaussian();
  EXPECT_TRUE(notes_of(noise).notes.empty());

  const note_search blip = notes_of(melody({{0.3, 0.03, 440.0}}, 0.6));
  EXPECT_TRUE(blip.notes.empty());
  EXPECT_GE(blip.too_short, 1);

  // A region shorter than one frame's window, and an empty one.
  const std::vector<double> few(100, 0.5);
  const sample_span span(few);
  EXPECT_TRUE(find_notes(span, rate, 0, 99).notes.empty());
  EXPECT_TRUE(find_notes(span, rate, 50, 10).notes.empty());
}

TEST(Notes, ANoisyAttackIsPartOfTheNoteAndMarkedUnread) {
  // 60 ms of breath before the tone comes in, as loud as the tone.
  std::vector<double> samples = melody({{0.26, 0.6, 261.63}}, 1.2);
  tone_random random(11);
  for (auto i = static_cast<std::size_t>(0.2 * rate); i < static_cast<std::size_t>(0.26 * rate); ++i)
    samples[i] += 0.15 * random.gaussian();
  const note_search search = notes_of(samples);
  ASSERT_EQ(search.notes.size(), 1u);
  const found_note& note = search.notes[0];
  EXPECT_NEAR(static_cast<double>(note.start) / rate, 0.2, 0.01);
  ASSERT_FALSE(note.unread.empty());
  EXPECT_EQ(note.unread.front().first, note.start);
  EXPECT_NEAR(static_cast<double>(note.unread.front().last) / rate, 0.26, 0.03);
}

}  // namespace
