/*
 * Forms the points a transform takes by summing runs of q consecutive samples, from an 8- or
 * 16-bit sample view, from decoded doubles, or from a source read a block at a time, then
 * transforms the points and measures every bin. All three overloads start each point at 0 and add
 * its q samples in order, so integer-valued samples give the same sums whichever overload reads
 * them.
 */
#include "analysis/stretch_analysis.hpp"

#include "analysis/fft.hpp"

#include <algorithm>
#include <cassert>
#include <vector>

namespace partigen {

namespace {

// Sum is the type each run of q samples is added up in.
template <class Sum, class SampleAt>
analysis_points sum_runs(int64_t available, SampleAt sample_at, int64_t first, int32_t count, int32_t q) {
  analysis_points points;
  // Rounds down: count 10 and q 3 give 3 points from samples first .. first + 8, and the tenth
  // sample is not read.
  points.count = count / q;
  assert(first >= 0 && points.count >= 1 && points.count <= max_points &&
         first + int64_t{points.count} * q <= available);
  (void)available;
  if (q == 1) {
    // Each point one sample, added to 0 as in the loop below (which makes
    // a sample of -0.0 a point of +0.0).
    for (int32_t i = 0; i < points.count; ++i) {
      points.value[static_cast<std::size_t>(i)] = static_cast<double>(Sum{0} + sample_at(first + i));
    }
    return points;
  }
  int64_t index = first;
  for (int32_t i = 0; i < points.count; ++i) {
    Sum sum = 0;
    for (int32_t j = 0; j < q; ++j) sum += sample_at(index++);
    points.value[static_cast<std::size_t>(i)] = static_cast<double>(sum);
  }
  return points;
}

}  // namespace

analysis_points form_points(const sample_view& samples, int64_t first, int32_t count, int32_t q) {
  if (samples.eight_bit) {
    // Both sample widths are summed in int64_t, so each point is an exact integer sum converted to
    // double once.
    return sum_runs<int64_t>(samples.count(), [&](int64_t i) { return samples.eight_bit_at(i); }, first, count, q);
  }
  return sum_runs<int64_t>(samples.count(), [&](int64_t i) { return samples.sixteen_bit_at(i); }, first, count, q);
}

analysis_points form_points(std::span<const double> samples, int64_t first, int32_t count, int32_t q) {
  return sum_runs<double>(static_cast<int64_t>(samples.size()),
                          [&](int64_t i) { return samples[static_cast<std::size_t>(i)]; }, first, count, q);
}

analysis_points form_points(const sample_source& samples, int64_t first, int64_t count, int32_t q) {
  analysis_points points;
  points.count = static_cast<int32_t>(count / q);
  assert(first >= 0 && q >= 1 && points.count >= 1 && points.count <= max_points &&
         first + int64_t{points.count} * q <= samples.size());
  constexpr int64_t block = 4096;
  // At most 4096 samples, fewer when the whole stretch is shorter, so memory does not grow with
  // count.
  std::vector<double> part(static_cast<std::size_t>(std::min<int64_t>(block, int64_t{points.count} * q)));
  int64_t index = first;
  int64_t part_first = first;  // `part` holds samples part_first .. read_to - 1
  int64_t read_to = first;
  for (int32_t i = 0; i < points.count; ++i) {
    // Each point added up in order from 0, as the overloads above do.
    double sum = 0.0;
    for (int32_t j = 0; j < q; ++j, ++index) {
      // Refilled only when the index reaches the end of what was read; the last read asks only for
      // what remains of the stretch.
      if (index == read_to) {
        const int64_t want = std::min<int64_t>(static_cast<int64_t>(part.size()),
                                               first + int64_t{points.count} * q - index);
        samples.read(index, std::span<double>(part.data(), static_cast<std::size_t>(want)));
        part_first = index;
        read_to = index + want;
      }
      sum += part[static_cast<std::size_t>(index - part_first)];
    }
    points.value[static_cast<std::size_t>(i)] = sum;
  }
  return points;
}

spectrum analyse_points(const analysis_points& points) {
  std::array<cplx, max_points> data;
  std::array<cplx, max_points> other;
  // Only entries below points.count are set, and that same length goes to fft and
  // measure_spectrum.
  for (int32_t i = 0; i < points.count; ++i) {
    data[static_cast<std::size_t>(i)] = {points.value[static_cast<std::size_t>(i)], 0.0};
    other[static_cast<std::size_t>(i)] = {0.0, 0.0};
  }
  return measure_spectrum(fft(data.data(), other.data(), points.count), points.count);
}

}  // namespace partigen
