// The window formed once for many frames weighs every value exactly as the
// window formed afresh: the sieve's peaks are read through one, the lines
// and the ranks through the other.
#include "analysis/spectral_window.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace partigen;

TEST(SpectralWindow, FormedOnceWeighsAsFormedAfresh) {
  for (const std::size_t n : {1u, 2u, 3u, 8u, 1001u, 8192u}) {
    std::vector<double> afresh(n);
    for (std::size_t i = 0; i < n; ++i) afresh[i] = std::sin(0.37 * static_cast<double>(i) + 0.1) * 1e4;
    std::vector<double> once = afresh;
    apply_blackman_harris(afresh);
    blackman_harris_window(n).apply(once);
    EXPECT_EQ(std::memcmp(afresh.data(), once.data(), n * sizeof(double)), 0) << "n " << n;
  }
}
