#include "output/resynthesis.hpp"

#include "output/resynthesis_table.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace partigen {

namespace {
using std::numbers::pi;

// Beyond this the fast values would send too many samples back to the plain
// sum to be worth it.
constexpr double greatest_useful_distance = 0.25;

}  // namespace

double resynthesis_recheck_distance(int32_t partials, int32_t count, int32_t periods) {
  // Both values are measured against the exact sum, in units of u = 2^-53
  // times 32767 * M / total, where M is the sum of the magnitudes (all
  // non-negative; total is M to within partials * u).
  //
  // The plain sum: each phase 2 pi i periods / count * j is rounded five
  // times, so it is off by at most 5 u of 2 pi periods j, and moves its sine
  // by as much: 32 periods partials in all. Each sine is off by at most one
  // unit in the last place (2), and adding the partials in order rounds once
  // per partial (partials).
  const double t = partials;
  const double plain = 32 * static_cast<double>(periods) * t + t + 2;
  // The recurrence: its phase 2 pi r / count is off by 3 u of 2 pi, which
  // moves the exact sum by up to 19 partials. Every phase but 0 and pi has a
  // sine of at least sin(pi / count) >= 2 / count, whose inverse s bounds the
  // Chebyshev values the recurrence forms by min(partials, s) times M; each
  // of its steps rounds three times, on terms up to twice that, and carries
  // the error to the result unamplified: 6 partials min(partials, s), plus 1
  // for the magnitudes. The vector cosine (at most 4 units off) moves the
  // angle the recurrence works with by up to 8 u s, which changes the sum by
  // 8 (partials s + s^2). The sine it is multiplied by and the scaling add 10.
  // At phase 0 the sine is exactly 0; at pi it is the sine of pi rounded,
  // about 1e-16, so both values lie far below 1 and truncate to 0.
  const double s = count / 2.0 > 1.0 ? count / 2.0 : 1.0;
  const double fast = 19 * t + 6 * t * (t < s ? t : s) + 1 + 8 * (t * s + s * s) + 10;
  // Twice the sum, for safety.
  return 2 * 32767 * 0x1p-53 * (1 + 1e-3) * (plain + fast);
}

double resynthesis_total(const spectrum& s, int32_t trunc) {
  double total = 0.0;
  for (int32_t h = 1; h <= trunc; ++h) total += s.harmonic(h);
  return total;
}

double resynthesis_value(const spectrum& s, int32_t trunc, double total, int32_t i, int32_t count, int32_t periods) {
  // The phase is computed afresh for every sample, never accumulated. For
  // one period the product with 1 is exact, so it is 2 * pi * i / count.
  const double phase = 2 * pi * i * periods / count;
  double sum = 0.0;
  for (int32_t j = 1; j <= trunc; ++j) sum += std::sin(phase * j) * s.harmonic(j);
  return sum * 32767 / total;
}

int16_t resynthesis_sample(const spectrum& s, int32_t trunc, double total, int32_t i, int32_t count,
                           int32_t periods) {
  if (total == 0.0) return 0;
  return static_cast<int16_t>(resynthesis_value(s, trunc, total, i, count, periods));
}

void resynthesis_fast_values(instruction_set set, const spectrum& s, int32_t trunc, double total, int32_t first,
                             int32_t length, int32_t count, int32_t periods, double* values) {
  kernels_for<resynthesis_kernels>(set).scaled_values(s.magnitude.data(), s.points, trunc, total, first, length,
                                                      count, periods, values);
}

namespace {

// Whether the fast values can stand in for the plain sum at all; the
// distance within which they are rechecked goes to `distance`.
bool fast_values_usable(const spectrum& s, int32_t trunc, double total, int32_t count, int32_t periods,
                        double& distance) {
  const int32_t partials = trunc < s.points - 1 ? trunc : s.points - 1;
  distance = resynthesis_recheck_distance(partials, count, periods);
  // Magnitudes this small would lose the relative precision the distance
  // counts on.
  return total >= 1e-250 && distance <= greatest_useful_distance;
}

// The truncated fast value, or the plain sum's sample where the value lies
// so near a whole number that the two could truncate differently.
// Truncation toward zero is the same for every value in (-1, 1), so only a
// whole number other than 0 counts.
template <class PlainSample>
int16_t settled(double value, double distance, PlainSample plain_sample) {
  const auto truncated = static_cast<int16_t>(value);
  const double fraction = std::fabs(value - truncated);
  // Evaluated whole, without short cuts: one branch, almost never taken.
  const bool near = ((truncated != 0) & (fraction <= distance)) | (fraction >= 1 - distance);
  if (near) [[unlikely]] return plain_sample();
  return truncated;
}

}  // namespace

void resynthesis_block(instruction_set set, const spectrum& s, int32_t trunc, double total, int32_t first,
                       int32_t length, int32_t count, int16_t* samples, int32_t periods) {
  double distance = 0.0;
  if (!fast_values_usable(s, trunc, total, count, periods, distance)) {
    for (int32_t i = 0; i < length; ++i) samples[i] = resynthesis_sample(s, trunc, total, first + i, count, periods);
    return;
  }
  double values[resynthesis_block_length];
  resynthesis_fast_values(set, s, trunc, total, first, length, count, periods, values);
  for (int32_t i = 0; i < length; ++i) {
    samples[i] = settled(values[i], distance,
                         [&] { return resynthesis_sample(s, trunc, total, first + i, count, periods); });
  }
}

void resynthesis_period(instruction_set set, const spectrum& s, int32_t trunc, double total, int32_t count,
                        int16_t* samples, int32_t periods) {
  double distance = 0.0;
  if (!fast_values_usable(s, trunc, total, count, periods, distance)) {
    for (int32_t i = 0; i < count; ++i) samples[i] = resynthesis_sample(s, trunc, total, i, count, periods);
    return;
  }
  // The fast value of each turn r = (i * periods) mod count, computed as
  // sample r of a single period. The sine series at turn count - r is
  // exactly minus the one at r, so only turns 0 .. count / 2 are summed.
  std::vector<double> by_turn(static_cast<std::size_t>(count));
  const int32_t half = count / 2;
  for (int32_t first = 0; first <= half; first += resynthesis_block_length) {
    const int32_t length = std::min(resynthesis_block_length, half + 1 - first);
    resynthesis_fast_values(set, s, trunc, total, first, length, count, 1, &by_turn[static_cast<std::size_t>(first)]);
  }
  for (int32_t r = half + 1; r < count; ++r) {
    by_turn[static_cast<std::size_t>(r)] = -by_turn[static_cast<std::size_t>(count - r)];
  }
  const int32_t step = periods % count;
  int32_t turn = 0;
  for (int32_t i = 0; i < count; ++i) {
    samples[i] = settled(by_turn[static_cast<std::size_t>(turn)], distance,
                         [&] { return resynthesis_sample(s, trunc, total, i, count, periods); });
    turn += step;
    if (turn >= count) turn -= count;
  }
}

}  // namespace partigen
