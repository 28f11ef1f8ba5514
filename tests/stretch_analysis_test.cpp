/*
 * Checks each analysis step with exact numbers: form_points sums runs of samples into points,
 * analyse_points and measure_spectrum turn points into bin magnitudes and a peak, harmonic_levels
 * rates each harmonic against that peak, and point_listing and harmonic_table print the results,
 * compared byte for byte.
 */
#include "analysis/stretch_analysis.hpp"
#include "output/text_report.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

using namespace partigen;

namespace {

TEST(StretchAnalysis, FormPointsSumsGroupsExactlyAndDropsTheRemainder) {
  const std::vector<uint8_t> bytes = {200, 200, 56, 56, 255, 255, 0, 0, 9, 9};
  const analysis_points points = form_points(sample_view{bytes, true}, 1, 9, 3);
  ASSERT_EQ(points.count, 3);  // samples 1..9; sample 10 is not used
  // Each point sums three consecutive bytes from byte 1, read unsigned: bytes 1 to 3 give 200 + 56
  // + 56 = 312.
  EXPECT_EQ(points.value[0], 200 + 56 + 56);
  EXPECT_EQ(points.value[1], 255 + 255 + 0);
  EXPECT_EQ(points.value[2], 0 + 9 + 9);
  EXPECT_EQ(point_listing(points), "function:\n    312.000000\n    510.000000\n     18.000000\n");

  // These are little-endian signed samples; their sum, -32769, lies below the 16-bit range, so
  // points are held wider than a sample.
  const std::vector<uint8_t> wide = {0x00, 0x80, 0x00, 0x80, 0xFF, 0x7F};  // -32768, -32768, 32767
  const analysis_points one = form_points(sample_view{wide, false}, 0, 3, 3);
  ASSERT_EQ(one.count, 1);
  EXPECT_EQ(one.value[0], -32769.0);
}

TEST(StretchAnalysis, AnalysePointsOnePeriodPutsEachHarmonicInItsBin) {
  // 1000, 0, -1000, 0 twice over: two periods in eight points.
  const std::vector<int16_t> values = {1000, 0, -1000, 0, 1000, 0, -1000, 0};
  std::vector<uint8_t> bytes;
  for (const int16_t v : values) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
  }
  // Repeating every four points, the tone lands in bin 2, read as harmonic 2 at level 127; bin 2
  // adds 1000 from each of the four nonzero points, giving the peak 4000.
  const spectrum s = analyse_points(form_points(sample_view{bytes, false}, 0, 8, 1));
  EXPECT_EQ(s.points, 8);
  EXPECT_EQ(s.peak, 4000.0);
  EXPECT_EQ(harmonic_table(harmonic_levels(s, 4), 4), "harmonics:\n    1:  0    2:127    3:  0    4:  0\n");
}

TEST(StretchAnalysis, MeasureSpectrumPeakIncludesBinZeroAndUnmeasuredHarmonicsAreSilent) {
  const cplx transform[] = {{-5, 0}, {3, 4}, {0, -2}};
  EXPECT_EQ(magnitude_of({3, -4}), 5.0);
  // The moduli are 5, 5 and 2, and the peak counts bin 0 as well.
  const spectrum s = measure_spectrum(transform, 3);
  EXPECT_EQ(s.magnitude[0], 5.0);
  EXPECT_EQ(s.magnitude[1], 5.0);
  EXPECT_EQ(s.magnitude[2], 2.0);
  EXPECT_EQ(s.peak, 5.0);
  EXPECT_EQ(s.harmonic(3), 0.0);
  EXPECT_EQ(s.harmonic(4096), 0.0);
  EXPECT_EQ(harmonic_level(s, 2), 117);  // ratio 0.4
  EXPECT_EQ(harmonic_level(s, 3), 0);

  const cplx silence[] = {{0, 0}, {0, 0}};
  const spectrum quiet = measure_spectrum(silence, 2);
  EXPECT_EQ(quiet.peak, 0.0);
  EXPECT_EQ(harmonic_level(quiet, 1), 0);  // 0/0
}

TEST(StretchAnalysis, HarmonicTableEightEntriesToALine) {
  // Bins 1 and 2 at the peak and at half of it give levels 127 and 119; every other harmonic reads
  // 0.
  spectrum s;
  s.points = 20;
  s.peak = 1.0;
  std::fill(s.magnitude.begin(), s.magnitude.end(), 0.0);
  s.magnitude[1] = 1.0;
  s.magnitude[2] = 0.5;
  const struct {
    int32_t trunc;
    std::string table;
  } cases[] = {
      {0, "harmonics:\n"},
      {-8, "harmonics:\n"},
      {-3, "harmonics:\n\n"},
      {2, "harmonics:\n    1:127    2:119\n"},
      {8, "harmonics:\n    1:127    2:119    3:  0    4:  0    5:  0    6:  0    7:  0    8:  0\n"},
      {10, "harmonics:\n    1:127    2:119    3:  0    4:  0    5:  0    6:  0    7:  0    8:  0\n"
           "    9:  0   10:  0\n"},
      {16, "harmonics:\n    1:127    2:119    3:  0    4:  0    5:  0    6:  0    7:  0    8:  0\n"
           "    9:  0   10:  0   11:  0   12:  0   13:  0   14:  0   15:  0   16:  0\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(harmonic_table(harmonic_levels(s, c.trunc), c.trunc), c.table) << c.trunc;
}

TEST(StretchAnalysis, HarmonicTableWideNumbersKeepTheirColumnsAndHarmonicNIsSilent) {
  spectrum s;
  s.points = 4096;
  s.peak = 1.0;
  std::fill(s.magnitude.begin(), s.magnitude.end(), 1.0);
  // Harmonic 4096 reads 0 though every bin is 1.0, as harmonic 3 did with three points: harmonics
  // from the point count up are not measured.
  const std::string table = harmonic_table(harmonic_levels(s, 4096), 4096);
  EXPECT_EQ(table.substr(table.size() - 19), " 4095:127 4096:  0\n");
  // There are 11 header characters, nine per entry and a newline after each eighth entry: 11 +
  // 36864 + 512.
  EXPECT_EQ(table.size(), 11 + 4096 * 9 + 4096 / 8);
}

}  // namespace
