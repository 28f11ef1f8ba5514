// The interpolation between samples and the lengths of transforms.
#include "analysis/resample.hpp"
#include "analysis/transform_length.hpp"
#include "support/tone.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double pi = 3.141592653589793;

TEST(Interpolation, ReproducesABandLimitedSignal) {
  // Partials up to 0.45 of the sample rate, read between the samples.
  const int32_t count = 2000;
  const double partials[][3] = {{0.013, 1.0, 0.2}, {0.21, 0.5, 1.0}, {0.37, 0.3, 2.5}, {0.449, 0.2, 0.7}};
  auto value = [&](double t) {
    double v = 0.0;
    for (const auto& p : partials) v += p[1] * std::sin(2.0 * pi * p[0] * t + p[2]);
    return v;
  };
  std::vector<double> samples(count);
  for (int32_t i = 0; i < count; ++i) samples[static_cast<std::size_t>(i)] = value(i);
  tone_random random(3);
  for (int n = 0; n < 500; ++n) {
    const double t = 100.0 + random.uniform() * (count - 200);
    EXPECT_NEAR(interpolate(samples, t), value(t), 3e-5) << t;
  }
  // At whole samples, the samples themselves; a constant stays constant.
  EXPECT_EQ(interpolate(samples, 1234.0), samples[1234]);
  const std::vector<double> flat(200, -3.5);
  EXPECT_NEAR(interpolate(flat, 97.3), -3.5, 1e-14);

  // resample() is interpolate() on a grid.
  std::vector<double> grid(50);
  resample(samples, 300.25, 0.987, grid);
  for (std::size_t j = 0; j < grid.size(); ++j)
    EXPECT_EQ(grid[j], interpolate(samples, 300.25 + static_cast<double>(j) * 0.987));
}

TEST(SmoothLength, SmallestLengthOfSmallFactors) {
  const struct {
    int32_t at_least;
    int32_t length;
  } cases[] = {{-5, 1}, {1, 1}, {37, 37}, {41, 42}, {1021, 1023}, {4093, 4095}, {4096, 4096}, {4097, 0}};
  for (const auto& c : cases) EXPECT_EQ(smooth_length_from(c.at_least), c.length) << c.at_least;
}

}  // namespace
