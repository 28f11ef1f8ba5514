#include "analysis/stretch_analysis.hpp"

#include "analysis/fft.hpp"

#include <cassert>

analysis_points form_points(const sample_view& samples, int64_t first, int32_t count, int32_t q) {
  analysis_points points;
  points.count = count / q;
  assert(first >= 0 && points.count >= 1 && points.count <= max_points &&
         first + int64_t{points.count} * q <= samples.count());
  int64_t index = first;
  for (int32_t i = 0; i < points.count; ++i) {
    int64_t sum = 0;
    for (int32_t j = 0; j < q; ++j) sum += samples.at(index++);
    points.sum[static_cast<std::size_t>(i)] = static_cast<double>(sum);
  }
  return points;
}

spectrum analyse_points(const analysis_points& points) {
  std::array<cplx, max_points> data;
  std::array<cplx, max_points> other;
  for (int32_t i = 0; i < points.count; ++i) {
    data[static_cast<std::size_t>(i)] = {points.sum[static_cast<std::size_t>(i)], 0.0};
    other[static_cast<std::size_t>(i)] = {0.0, 0.0};
  }
  return measure_spectrum(fft(data.data(), other.data(), points.count), points.count);
}
