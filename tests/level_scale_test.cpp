/*
 * Checks level_for_ratio on fixed ratios. The expected levels follow 127 + 8·log2|ratio| rounded
 * upward, so each halving drops 8 levels. Results below 0, zero and non-finite ratios all give 0,
 * and nothing caps levels above 127.
 */
#include "analysis/level_scale.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace partigen;

namespace {

// For example, 0.1 gives 127 - 26.6 ≈ 100.4 and expects 101, and 2^-15.8 gives 0.6 and expects 1,
// while 2^-15.9 gives -0.2 and expects 0; -0.5 reads as 0.5.
TEST(LevelScale, MapsRatiosToEighthsOfADoubling) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double ratio;
    int level;
  } cases[] = {
      {1, 127},          {0.99, 127},       {0.9, 126},       {0.75, 124},
      {0.5, 119},        {0.25, 111},       {0.1, 101},       {0.01, 74},
      {0.001, 48},       {0.0001, 21},      {std::exp2(-15.8), 1},
      {std::exp2(-15.9), 0}, {std::exp2(-16), 0}, {0.00001, 0},
      {0, 0},            {-0.0, 0},         {nan, 0},         {-inf, 0},
      {inf, 0},          {-0.5, 119},       {2, 135},         {0.93, 127},
      {0.91, 126},       {std::numeric_limits<double>::denorm_min(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(level_for_ratio(c.ratio), c.level) << c.ratio;
}

TEST(LevelScale, ExactPowersOfTwoLandOnTheirLevel) {
  // Exact powers land on whole levels, down to 2^-15 at level 7, so upward rounding must not lift
  // them by one.
  for (int k = 0; k <= 15; ++k) EXPECT_EQ(level_for_ratio(std::ldexp(1.0, -k)), 127 - 8 * k) << "2^-" << k;
}

}  // namespace
