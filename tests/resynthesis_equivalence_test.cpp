// The block and whole-period resynthesis of every variant against the
// plain loop of resynthesis_sample: the same samples, bit for bit.
#include "output/resynthesis.hpp"
#include "support/instruction_set_names.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace partigen;

namespace {

std::vector<int16_t> plain_loop(const spectrum& s, int32_t trunc, int32_t count, int32_t periods = 1) {
  const double total = resynthesis_total(s, trunc);
  std::vector<int16_t> samples;
  for (int32_t i = 0; i < count; ++i) samples.push_back(resynthesis_sample(s, trunc, total, i, count, periods));
  return samples;
}

std::vector<int16_t> in_blocks(instruction_set set, const spectrum& s, int32_t trunc, int32_t count,
                               int32_t periods = 1) {
  const double total = resynthesis_total(s, trunc);
  std::vector<int16_t> samples(static_cast<std::size_t>(count));
  for (int32_t first = 0; first < count; first += resynthesis_block_length) {
    const int32_t length = std::min(resynthesis_block_length, count - first);
    resynthesis_block(set, s, trunc, total, first, length, count, samples.data() + first, periods);
  }
  return samples;
}

std::vector<int16_t> whole_period(instruction_set set, const spectrum& s, int32_t trunc, int32_t count,
                                  int32_t periods = 1) {
  std::vector<int16_t> samples(static_cast<std::size_t>(count));
  resynthesis_period(set, s, trunc, resynthesis_total(s, trunc), count, samples.data(), periods);
  return samples;
}

enum class shape { random, one_partial, equal, sparse, silent, subnormal };

spectrum make_spectrum(shape kind, int32_t points, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> level(0.0, 1e6);
  spectrum s;
  s.points = points;
  for (int32_t k = 0; k < points; ++k) {
    double m = 0.0;
    switch (kind) {
      case shape::random: m = level(random); break;
      case shape::one_partial: m = k == 1 ? 1.0 : 0.0; break;  // many samples land exactly on integers
      case shape::equal: m = 1.0; break;
      case shape::sparse: m = random() % 4 == 0 ? level(random) : 0.0; break;
      case shape::silent: m = 0.0; break;
      case shape::subnormal: m = level(random) * 1e-323; break;
    }
    s.magnitude[static_cast<std::size_t>(k)] = m;
  }
  return s;
}

class ResynthesisEquivalence : public testing::TestWithParam<instruction_set> {
 protected:
  void SetUp() override {
    if (!instruction_set_usable(GetParam())) {
      GTEST_SKIP() << instruction_set_name(GetParam()) << " is not in this build or processor";
    }
  }
};

TEST_P(ResynthesisEquivalence, GivesTheSamplesOfThePlainLoop) {
  const struct {
    shape kind;
    int32_t points, trunc;
  } spectra[] = {
      {shape::random, 4096, 64}, {shape::random, 4096, 1},  {shape::random, 100, 200}, {shape::random, 4096, 0},
      {shape::one_partial, 64, 64}, {shape::one_partial, 2, 3}, {shape::equal, 4096, 64}, {shape::equal, 4096, 5},
      {shape::sparse, 4096, 64}, {shape::silent, 4096, 64}, {shape::subnormal, 4096, 64},
  };
  const int32_t counts[] = {1, 2, 3, 4, 7, 8, 9, 17, 100, 441, 2048, 2049, 4093, 4096, 5000};
  uint64_t seed = 1;
  for (const auto& c : spectra) {
    const spectrum s = make_spectrum(c.kind, c.points, seed++);
    for (const int32_t count : counts) {
      SCOPED_TRACE(testing::Message() << "spectrum " << static_cast<int>(c.kind) << " trunc " << c.trunc << ", count "
                                      << count);
      const std::vector<int16_t> plain = plain_loop(s, c.trunc, count);
      ASSERT_EQ(in_blocks(GetParam(), s, c.trunc, count), plain);
      ASSERT_EQ(whole_period(GetParam(), s, c.trunc, count), plain);
    }
  }
}

TEST_P(ResynthesisEquivalence, SeveralPeriodsGiveTheSamplesOfThePlainLoop) {
  const spectrum s = make_spectrum(shape::random, 4096, 11);
  for (const int32_t periods : {2, 3, 40}) {
    for (const int32_t count : {7, 301, 4000}) {
      SCOPED_TRACE(testing::Message() << periods << " periods in " << count);
      const std::vector<int16_t> plain = plain_loop(s, 64, count, periods);
      ASSERT_EQ(in_blocks(GetParam(), s, 64, count, periods), plain);
      ASSERT_EQ(whole_period(GetParam(), s, 64, count, periods), plain);
    }
  }
}

// The fast values may differ from those of the plain sum only by the
// distance within which they are rechecked. Half of it is kept as a margin:
// a distance reasoned too small would show here long before it let a
// sample's truncation differ.
TEST_P(ResynthesisEquivalence, FastValuesStayWithinTheRecheckDistance) {
  const struct {
    shape kind;
    int32_t trunc, count, periods, stride;
  } cases[] = {
      {shape::random, 64, 4096, 1, 1},  {shape::equal, 64, 4096, 1, 1},    {shape::sparse, 64, 4093, 1, 1},
      {shape::equal, 64, 441, 7, 1},    {shape::random, 64, 3, 1, 1},      {shape::equal, 5, 2, 1, 1},
      {shape::one_partial, 64, 4096, 1, 1}, {shape::equal, 4095, 4096, 1, 61}, {shape::random, 4095, 4093, 3, 67},
  };
  uint64_t seed = 100;
  for (const auto& c : cases) {
    const spectrum s = make_spectrum(c.kind, 4096, seed++);
    const double total = resynthesis_total(s, c.trunc);
    const double distance = resynthesis_recheck_distance(c.trunc, c.count, c.periods);
    std::vector<double> values(static_cast<std::size_t>(c.count));
    for (int32_t first = 0; first < c.count; first += resynthesis_block_length) {
      const int32_t length = std::min(resynthesis_block_length, c.count - first);
      resynthesis_fast_values(GetParam(), s, c.trunc, total, first, length, c.count, c.periods, values.data() + first);
    }
    double worst = 0.0;
    for (int32_t i = 0; i < c.count; i += c.stride) {
      const double plain = resynthesis_value(s, c.trunc, total, i, c.count, c.periods);
      worst = std::max(worst, std::fabs(values[static_cast<std::size_t>(i)] - plain));
    }
    EXPECT_LE(worst, distance / 2) << "shape " << static_cast<int>(c.kind) << " trunc " << c.trunc << ", count "
                                   << c.count << ", periods " << c.periods;
  }
}

// Values that land within a hair of an integer are where a vector sine a few
// units off in the last place would truncate differently. For each sample of
// a two-partial wave, the second magnitude is bisected until the sample's
// value crosses an integer; the magnitudes around that crossing must still
// give the samples of the plain loop.
TEST_P(ResynthesisEquivalence, ValuesNextToAnIntegerComeOutAsInThePlainLoop) {
  constexpr int32_t count = 64;
  constexpr int32_t trunc = 2;
  int32_t crossings = 0;
  for (int32_t i = 1; i < count; ++i) {
    if (i % (count / 4) == 0) continue;  // exact zeros and ones of the sines
    const auto value_at = [&](double c) {
      spectrum s = make_spectrum(shape::silent, 3, 0);
      s.magnitude[1] = 1.0;
      s.magnitude[2] = c;
      return resynthesis_sample(s, trunc, resynthesis_total(s, trunc), i, count);
    };
    // The sample moves monotonically enough between these ends to cross at
    // least one integer.
    double lo = 0.5;
    double hi = 0.5 + 1e-3;
    const int16_t at_lo = value_at(lo);
    if (value_at(hi) == at_lo) continue;
    while (std::nextafter(lo, hi) < hi) {
      const double mid = lo + (hi - lo) / 2;
      if (mid <= lo || mid >= hi) break;
      (value_at(mid) == at_lo ? lo : hi) = mid;
    }
    ++crossings;
    double c = lo;
    for (int step = 0; step < 16; ++step) c = std::nextafter(c, 0.0);
    for (int step = 0; step < 32; ++step, c = std::nextafter(c, 2.0)) {
      spectrum s = make_spectrum(shape::silent, 3, 0);
      s.magnitude[1] = 1.0;
      s.magnitude[2] = c;
      SCOPED_TRACE(testing::Message() << "sample " << i << ", second magnitude " << c);
      const std::vector<int16_t> plain = plain_loop(s, trunc, count);
      ASSERT_EQ(in_blocks(GetParam(), s, trunc, count), plain);
      ASSERT_EQ(whole_period(GetParam(), s, trunc, count), plain);
    }
  }
  EXPECT_GT(crossings, 40);
}

INSTANTIATE_TEST_SUITE_P(InstructionSets, ResynthesisEquivalence, testing::ValuesIn(every_instruction_set),
                         [](const testing::TestParamInfo<instruction_set>& param) {
                           return std::string(instruction_set_name(param.param));
                         });

}  // namespace
