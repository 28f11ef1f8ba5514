// The sums of products of every variant against plain loops that form each
// sum in the order sums.hpp gives: eight interleaved chains, the products
// after the last whole block of eight in chain 0, then the fixed tree. The
// same bits for every length and instruction set.
#include "analysis/sums.hpp"
#include "support/instruction_set_names.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace partigen;

namespace {

double plain_sum(int64_t n, const auto& term) {
  double s[8] = {};
  const int64_t whole = n / 8 * 8;
  for (int64_t i = 0; i < whole; ++i) s[i % 8] += term(i);
  for (int64_t i = whole; i < n; ++i) s[0] += term(i);
  return ((s[0] + s[4]) + (s[1] + s[5])) + ((s[2] + s[6]) + (s[3] + s[7]));
}

double plain_dot(const double* x, const double* y, int64_t n) {
  return plain_sum(n, [&](int64_t i) { return x[i] * y[i]; });
}

std::vector<double> random_values(std::size_t n, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::vector<double> out(n);
  for (double& v : out) v = value(random) * std::ldexp(1.0, static_cast<int>(random() % 40) - 20);
  return out;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class SumsEquivalence : public testing::TestWithParam<instruction_set> {};

TEST_P(SumsEquivalence, EverySumInTheFixedOrder) {
  const instruction_set set = GetParam();
  if (!instruction_set_usable(set)) GTEST_SKIP() << instruction_set_name(set) << " is not in this build or processor";
  const sum_kernels& k = sums_with(set);
  const std::vector<double> xs = random_values(5000, 1);
  const std::vector<double> ys = random_values(5000, 2);
  const std::vector<double> zs = random_values(5000, 3);
  const double* x = xs.data();
  const double* y = ys.data();
  const double* z = zs.data();
  for (const int64_t n : {0, 1, 7, 8, 9, 63, 64, 65, 100, 4096, 4099}) {
    SCOPED_TRACE(testing::Message() << "n " << n);
    EXPECT_TRUE(same_bits(k.dot(x, y, n), plain_dot(x, y, n)));
    double xa = 0.0;
    double xb = 0.0;
    k.dot_two(x, y, z, n, &xa, &xb);
    EXPECT_TRUE(same_bits(xa, plain_dot(x, y, n)));
    EXPECT_TRUE(same_bits(xb, plain_dot(x, z, n)));
    EXPECT_TRUE(same_bits(k.sum(x, n), plain_sum(n, [&](int64_t i) { return x[i]; })));
    // The chains carried over pieces of whole blocks give the same sum.
    double chains[8] = {};
    for (int64_t from = 0; from < n / 8 * 8; from += 16) k.add_to_chains(x + from, std::min<int64_t>(2, n / 8 - from / 8), chains);
    for (int64_t i = n / 8 * 8; i < n; ++i) chains[0] += x[i];
    EXPECT_TRUE(same_bits(k.sum(x, n), ((chains[0] + chains[4]) + (chains[1] + chains[5])) +
                                           ((chains[2] + chains[6]) + (chains[3] + chains[7]))));
    const double centre = 0.3;
    EXPECT_TRUE(same_bits(k.squares_about(x, n, centre),
                          plain_sum(n, [&](int64_t i) { return (x[i] - centre) * (x[i] - centre); })));
    double out[13];
    k.cross_sums(x, y, n, 13, out);
    for (int32_t o = 0; o < 13; ++o) EXPECT_TRUE(same_bits(out[o], plain_dot(x, y + o, n))) << o;
  }

  // Rows of 64: the blend of the two dots, and resampling with it.
  const std::vector<double> table = random_values(64 * 5, 4);
  for (const double blend : {0.0, 0.25, 0.999}) {
    const double below = plain_dot(x, table.data(), 64);
    const double above = plain_dot(x, table.data() + 64, 64);
    EXPECT_TRUE(same_bits(k.blend_rows(x, table.data(), blend), below + blend * (above - below))) << blend;
  }
  double resampled[50];
  k.resample_rows(x, 0, table.data(), 4, 40.3, 0.61, 50, resampled);
  for (int32_t j = 0; j < 50; ++j) {
    const double t = 40.3 + j * 0.61;
    const double scaled = (t - std::floor(t)) * 4;
    const auto p = static_cast<int32_t>(scaled);
    const double* row = table.data() + 64 * p;
    const double* at = x + static_cast<int64_t>(std::floor(t)) - 31;
    const double below = plain_dot(at, row, 64);
    const double above = plain_dot(at, row + 64, 64);
    EXPECT_TRUE(same_bits(resampled[j], below + (scaled - p) * (above - below))) << j;
  }
  // Samples held from sample 9 on give the same values at the same positions.
  double from_nine[50];
  k.resample_rows(x + 9, 9, table.data(), 4, 40.3, 0.61, 50, from_nine);
  for (int32_t j = 0; j < 50; ++j) EXPECT_TRUE(same_bits(from_nine[j], resampled[j])) << j;
}

INSTANTIATE_TEST_SUITE_P(InstructionSets, SumsEquivalence, testing::ValuesIn(every_instruction_set),
                         [](const testing::TestParamInfo<instruction_set>& param) {
                           return std::string(instruction_set_name(param.param));
                         });

}  // namespace
