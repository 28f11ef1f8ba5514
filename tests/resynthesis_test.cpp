/*
 * Checks the scalar resynthesis against hand-worked samples, keeps its unrounded values within
 * ±32767, and checks that write_resynthesis leaves at the target path exactly a 16-bit PCM WAV of
 * those samples, or else an error and no extra file. The helpers build a spectrum from plain
 * magnitudes, compute resynthesis_total once, then call resynthesis_sample for each index in turn,
 * since every sample is scaled by that one total.
 */
#include "output/resynthesis.hpp"
#include "output/resynthesis_file.hpp"
#include "support/run_program.hpp"
#include "support/wav_builder.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace partigen;

namespace {

// Only the first magnitudes.size() bins are set and points records that count; the {9, 1} case
// with trunc 3 shows that bins past points add nothing.
spectrum with_magnitudes(std::vector<double> magnitudes) {
  spectrum s;
  s.points = static_cast<int32_t>(magnitudes.size());
  for (std::size_t k = 0; k < magnitudes.size(); ++k) s.magnitude[k] = magnitudes[k];
  return s;
}

std::vector<int16_t> samples_of(const spectrum& s, int32_t trunc, int32_t count) {
  const double total = resynthesis_total(s, trunc);
  std::vector<int16_t> samples;
  for (int32_t i = 0; i < count; ++i) samples.push_back(resynthesis_sample(s, trunc, total, i, count));
  return samples;
}

TEST(Resynthesis, WorkedSampleValues) {
  const struct {
    const char* what;
    std::vector<double> magnitudes;  // bins 0..
    int32_t trunc, count;
    std::vector<int16_t> samples;
  } cases[] = {
      {"one partial, count 4", {9, 1, 0, 0, 0}, 3, 4, {0, 32767, 0, -32767}},
      {"two partials scale by the total", {9, 1, 1, 0, 0}, 3, 4, {0, 16383, 0, -16383}},
      {"one partial, count 8", {9, 1, 0, 0, 0}, 3, 8, {0, 23169, 32767, 23169, 0, -23169, -32767, -23169}},
      {"no partials", {9, 1, 0, 0, 0}, 0, 3, {0, 0, 0}},
      {"silent partials", {9, 0, 0, 0, 0}, 3, 3, {0, 0, 0}},
      {"unmeasured partials add nothing", {9, 1}, 3, 4, {0, 32767, 0, -32767}},
  };
  // Bin 0 is 9 in every case yet never sounds. With only bin 1, count 4 gives 32767 at i=1 and
  // -32767 at i=3. A second equal partial doubles the total, so i=1 gives (1+0)/2·32767 = 16383.5,
  // truncated to 16383. Count 8 gives 32767·sin 45° ≈ 23169.8, truncated to 23169. Trunc 0 gives
  // silence.
  for (const auto& c : cases) EXPECT_EQ(samples_of(with_magnitudes(c.magnitudes), c.trunc, c.count), c.samples) << c.what;
}

// Checked before the truncation to 16 bits, where a value out of range
// would wrap and pass unseen. Equal magnitudes all peak together at the
// phases where the sum comes closest to the total.
TEST(Resynthesis, NeverLeavesTheSixteenBitRange) {
  // The cases cover many equal partials, one partial over 4096 points, magnitudes at the edges of
  // the double range, and an uneven mix, each swept over every sample of its period.
  const struct {
    std::vector<double> magnitudes;
    int32_t trunc, count;
  } cases[] = {
      {std::vector<double>(64, 1.0), 63, 500},
      {std::vector<double>(4096, 1.0), 1, 4096},
      {{0, 1e300, 1e300, 1e-300}, 3, 1000},
      {{0, 3, 0, 1, 0, 0.6, 0, 0.4286}, 7, 4000},
  };
  for (const auto& c : cases) {
    const spectrum s = with_magnitudes(c.magnitudes);
    const double total = resynthesis_total(s, c.trunc);
    for (int32_t i = 0; i < c.count; ++i) {
      // resynthesis_value is the double before truncation, so the bound is checked where an
      // overshoot is still visible.
      const double value = resynthesis_value(s, c.trunc, total, i, c.count);
      ASSERT_GE(value, -32767.0) << "sample " << i << " of " << c.count;
      ASSERT_LE(value, 32767.0) << "sample " << i << " of " << c.count;
    }
  }
}

TEST(Resynthesis, WriteResynthesisWritesHeaderThenSamplesAndLeavesNothingElse) {
  temp_dir dir;
  write_file(dir.file("out.wav"), {'o', 'l', 'd'});
  // The three old bytes must be wholly replaced: the expected file is only the header and four
  // samples.
  ASSERT_TRUE(write_resynthesis(with_magnitudes({9, 1, 0, 0, 0}), 3, {.count = 4}, dir.file("out.wav")).ok());
  wav_builder expected = wav_builder::pcm16({0, 32767, 0, -32767});
  EXPECT_EQ(read_file(dir.file("out.wav")), expected.bytes());  // RIFF size 44, data size 8
  // A single entry means no temporary file was left beside out.wav.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(Resynthesis, WriteResynthesisSeveralPeriodsAtTheGivenRate) {
  temp_dir dir;
  // Two periods of harmonic 1 in 8 samples at 22050 Hz: the samples of one
  // period in 4, twice.
  ASSERT_TRUE(write_resynthesis(with_magnitudes({9, 1, 0}), 2, {.count = 8, .periods = 2, .sample_rate = 22050},
                                dir.file("out.wav"))
                  .ok());
  wav_builder expected = wav_builder::pcm16({0, 32767, 0, -32767, 0, 32767, 0, -32767});
  // The rate goes into the header; the samples are one period of four, written twice.
  expected.samples_per_sec = 22050;
  EXPECT_EQ(read_file(dir.file("out.wav")), expected.bytes());
}

TEST(Resynthesis, WriteResynthesisReportsAFileThatCannotBeWrittenAndLeavesNoTemporaryFile) {
  temp_dir dir;
  // A directory at the target path makes the write fail, and it must still be the only entry
  // afterwards.
  std::filesystem::create_directory(dir.path() / "out.wav");
  const write_result written = write_resynthesis(with_magnitudes({1, 1}), 1, {.count = 4}, dir.file("out.wav"));
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().message, "could not write " + dir.file("out.wav") + "\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  // A missing parent directory also fails.
  EXPECT_FALSE(write_resynthesis(with_magnitudes({1, 1}), 1, {.count = 4}, dir.file("missing/out.wav")).ok());
}

}  // namespace
