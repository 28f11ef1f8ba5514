// The rows written into the program when it is built are the rows the
// kernel's definition gives, bit for bit: every resampled point and every
// correlation read between samples goes through them.
#include "analysis/interpolation_rows.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace partigen;

TEST(InterpolationRows, WrittenAsFormed) {
  const std::vector<double> formed = form_interpolation_rows();
  ASSERT_EQ(formed.size(), interpolation_row_table.size());
  for (std::size_t i = 0; i < formed.size(); ++i)
    ASSERT_EQ(std::memcmp(&formed[i], &interpolation_row_table[i], sizeof(double)), 0)
        << "value " << i << ": formed " << formed[i] << ", written " << interpolation_row_table[i];
}
