#include "analysis/harmonic_fit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

using namespace partigen;

namespace {

// n samples of offset + sum of amplitude[h-1] cos(2 pi h i / n + phase[h-1]).
std::vector<double> period_of(std::size_t n, double offset, const std::vector<double>& amplitude,
                              const std::vector<double>& phase) {
  std::vector<double> samples(n, offset);
  for (std::size_t h = 1; h <= amplitude.size(); ++h) {
    for (std::size_t i = 0; i < n; ++i) {
      const double t = 2 * std::numbers::pi * static_cast<double>(h * i) / static_cast<double>(n);
      samples[i] += amplitude[h - 1] * std::cos(t + phase[h - 1]);
    }
  }
  return samples;
}

double largest_gap(const fitted_period& fit) {
  double gap = 0;
  for (std::size_t i = 0; i < fit.input.size(); ++i) gap = std::max(gap, std::fabs(fit.input[i] - fit.harmonics[i]));
  return gap;
}

}  // namespace

// Where the magnitudes are the period's own, the fitted harmonics lie on
// the period less its mean, whatever its phases and its offset (an 8-bit
// input is centred on 128), at any scale of the magnitudes given.
TEST(HarmonicFit, RightMagnitudesLieOnThePeriod) {
  const struct {
    const char* what;
    std::size_t n;
    double offset;
    std::vector<double> amplitude, phase, magnitudes;
  } cases[] = {
      {"one sine", 100, 0, {1}, {-std::numbers::pi / 2}, {1}},
      {"two harmonics, phases and an 8-bit offset", 100, 128, {80, 40}, {0.7, -2.1 - std::numbers::pi / 2}, {2, 1}},
      {"magnitudes at another scale", 257, -3, {5, 0, 2, 1}, {0, 0, 1, 2}, {5e6, 0, 2e6, 1e6}},
      {"a harmonic the magnitudes lack is left out", 64, 0, {1, 0.5}, {0, 1}, {1}},
      {"more magnitudes than the period holds", 8, 0, {1, 1, 1}, {0.3, 0.2, 0.1}, {1, 1, 1, 1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<double> period = period_of(c.n, c.offset, c.amplitude, c.phase);
    const fitted_period fit = fit_harmonics(period, c.magnitudes);
    ASSERT_EQ(fit.input.size(), c.n);
    ASSERT_EQ(fit.harmonics.size(), c.n);
    double mean = 0;
    for (const double v : fit.input) mean += v / static_cast<double>(c.n);
    EXPECT_NEAR(mean, 0.0, 1e-9);
    EXPECT_NEAR(fit.input[0], period[0] - c.offset, 1e-9);
    if (c.magnitudes.size() >= c.amplitude.size()) {
      EXPECT_LT(largest_gap(fit), 1e-9 * (1 + c.amplitude[0]));
    } else {
      // What is left is harmonic 2 as it was.
      const std::vector<double> second = period_of(c.n, 0, {0, c.amplitude[1]}, {0, c.phase[1]});
      for (std::size_t i = 0; i < c.n; ++i) EXPECT_NEAR(fit.input[i] - fit.harmonics[i], second[i], 1e-9) << i;
    }
  }
}

// With magnitudes that are not the period's, the harmonics are scaled by
// least squares: what is left is orthogonal to them.
TEST(HarmonicFit, WrongMagnitudesAreFittedByLeastSquares) {
  const std::vector<double> period = period_of(120, 0, {1, 1}, {0, 0});
  const fitted_period fit = fit_harmonics(period, std::vector<double>{1, 0.25});
  double cross = 0, own = 0;
  for (std::size_t i = 0; i < period.size(); ++i) {
    cross += (fit.input[i] - fit.harmonics[i]) * fit.harmonics[i];
    own += fit.harmonics[i] * fit.harmonics[i];
  }
  EXPECT_GT(own, 1.0);
  EXPECT_NEAR(cross, 0.0, 1e-9 * own);
  EXPECT_GT(largest_gap(fit), 0.5);
}

// Nothing to fit gives flat harmonics; samples that are not finite count as
// 0, and the largest doubles neither overflow nor leave the result.
TEST(HarmonicFit, EdgeCasesStayFinite) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double huge = std::numeric_limits<double>::max();
  const struct {
    const char* what;
    std::vector<double> period, magnitudes;
  } cases[] = {
      {"no samples", {}, {1}},
      {"no magnitudes", {1, 2, 3}, {}},
      {"silent magnitudes", {1, -1, 1, -1}, {0, 0}},
      {"silent period", {0, 0, 0, 0}, {1}},
      {"one sample", {5}, {1}},
      {"not finite samples", {nan, 1, -inf, inf}, {1, nan}},
      {"the largest doubles", {huge, -huge, huge, -huge, huge}, {1, inf, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fitted_period fit = fit_harmonics(c.period, c.magnitudes);
    ASSERT_EQ(fit.input.size(), c.period.size());
    ASSERT_EQ(fit.harmonics.size(), c.period.size());
    for (std::size_t i = 0; i < c.period.size(); ++i) {
      EXPECT_TRUE(std::isfinite(fit.input[i])) << i;
      EXPECT_TRUE(std::isfinite(fit.harmonics[i])) << i;
    }
  }
  const fitted_period flat = fit_harmonics(std::vector<double>{1, 2, 3}, std::vector<double>{});
  EXPECT_EQ(flat.input, (std::vector<double>{-1, 0, 1}));
  EXPECT_EQ(flat.harmonics, (std::vector<double>{0, 0, 0}));
}
