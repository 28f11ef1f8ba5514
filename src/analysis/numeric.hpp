#pragma once
// Small numeric helpers that several stages of the analysis share, each
// written once.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>

namespace partigen {

// An index for a container, from the signed counts the analysis works in.
inline std::size_t at(int64_t i) { return static_cast<std::size_t>(i); }

// The smallest power of two at or above n (1 for n <= 1), and the largest
// at or below n (n >= 1).
inline int32_t power_of_two_from(int64_t n) {
  int32_t m = 1;
  while (m < n) m *= 2;
  return m;
}
inline int32_t power_of_two_to(int64_t n) {
  int32_t m = 1;
  while (2 * static_cast<int64_t>(m) <= n) m *= 2;
  return m;
}

// The median of `values`, the upper of the middle two for an even count;
// 0 for none. Reorders them.
inline double upper_median(std::span<double> values) {
  if (values.empty()) return 0.0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// The vertex of the parabola through (-1, before), (0, centre) and
// (1, after): its offset from 0, within half a step to either side, and
// its height (J. O. Smith, Spectral Audio Signal Processing, "Quadratic
// Interpolation of Spectral Peaks"). Where the three bend no way down, the
// centre itself.
struct parabola_vertex {
  double offset = 0.0;
  double height = 0.0;
};
inline parabola_vertex quadratic_peak(double before, double centre, double after) {
  const double bend = before - 2.0 * centre + after;
  if (!(bend < 0.0)) return {0.0, centre};
  const double offset = std::clamp(0.5 * (before - after) / bend, -0.5, 0.5);
  return {offset, centre - 0.25 * (before - after) * offset};
}

// The least-squares line through the points (x(i), y(i)), i < n (n > 0):
// y = mean_y + slope * (x - mean_x), by the centred sums (Press et al.,
// Numerical Recipes, 15.2), which lose nothing to a large offset of x.
struct line_fit {
  double slope = 0.0;  // 0 where every x is the same
  double mean_x = 0.0;
  double mean_y = 0.0;
};
template <class X, class Y>
line_fit least_squares_line(std::size_t n, const X& x, const Y& y) {
  line_fit fit;
  for (std::size_t i = 0; i < n; ++i) {
    fit.mean_x += x(i);
    fit.mean_y += y(i);
  }
  fit.mean_x /= static_cast<double>(n);
  fit.mean_y /= static_cast<double>(n);
  double xx = 0.0;
  double xy = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double dx = x(i) - fit.mean_x;
    xx += dx * dx;
    xy += dx * (y(i) - fit.mean_y);
  }
  fit.slope = xx > 0.0 ? xy / xx : 0.0;
  return fit;
}

// A point on the unit circle turned by a fixed angle at every step: the
// angle's cosine and sine are formed once, and each step is one complex
// multiplication (the phasor-rotation recurrence; its rounding errors grow
// only with the square root of the number of steps), so a sequence of
// cosines and sines costs four products a step instead of a cosine and a
// sine.
struct rotation {
  double cos = 1.0;
  double sin = 0.0;
  double step_cos = 1.0;
  double step_sin = 0.0;

  void advance() {
    const double next = cos * step_cos - sin * step_sin;
    sin = cos * step_sin + sin * step_cos;
    cos = next;
  }
};

}  // namespace partigen
