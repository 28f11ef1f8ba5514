#pragma once

// Peaks of a correlation over lags: the search for the highest one, its
// last correction onto the positions where the interpolation is exact, and
// how far noise may have moved it. Every stage that measures a lag uses them.

#include "analysis/numeric.hpp"
#include "analysis/resample.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace partigen {

namespace period_stages {

struct peak {
  double lag = 0.0;
  double value = -2.0;
  // How sharply the correlation falls away from the peak: the value less
  // the mean of the values half a sample to either side, over 0.25; 0 when
  // not measured.
  double bend = 0.0;
};

// How far the lag of a peak, measured over `width` samples, may be off:
// four times what noise moves it by, and at least 0.05 of a sample. With
// u = 1 - value the part of the tone that does not repeat (noise) and c
// the bend, noise crossed with the tone tilts the correlation near the
// peak by about sqrt(u / width) times the tone's own slope, which moves
// the peak by sqrt(u / (width * c)); noise crossed with noise adds ripples
// of about u / sqrt(width) with the noise's own steep slopes, which move it
// by about 0.9 u / (c * sqrt(width)). A broad peak (a low tone with few
// harmonics) in noise is far less sure than a narrow one. A `rough` peak
// (energies blended between whole lags) may also lean by up to
// 1 / (width * c) towards one side: the cross sums of stretches with sharp
// ends do. `noise` is u as the shortest lag measured it: at longer lags a
// tone that does not hold its period leaves more unexplained, which is no
// reason to search wider.
double lag_uncertainty(const peak& p, int64_t width, bool rough, double noise = 2.0);

// The maximum of f on [low, high]: a grid, then golden sections around the
// best grid point until the bracket is narrower than `tolerance`.
template <class F>
peak maximise(const F& f, double low, double high, double tolerance) {
  constexpr double step = 0.125;
  peak best;
  for (double lag = low; lag <= high; lag += step) {
    const double v = f(lag);
    if (v > best.value) best = {lag, v};
  }
  double a = std::max(low, best.lag - step);
  double b = std::min(high, best.lag + step);
  const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
  double c = b - ratio * (b - a);
  double d = a + ratio * (b - a);
  double fc = f(c);
  double fd = f(d);
  while (b - a > tolerance) {
    if (fc > fd) {
      b = d;
      d = c;
      fd = fc;
      c = b - ratio * (b - a);
      fc = f(c);
    } else {
      a = c;
      c = d;
      fc = fd;
      d = a + ratio * (b - a);
      fd = f(d);
    }
  }
  const double mid = (a + b) / 2.0;
  const double v = f(mid);
  if (v > best.value) best = {mid, v};
  return best;
}

// The brackets that the refinement and the weighing narrow the peak to: far
// below what any later use of the lag notices.
inline constexpr double fine_tolerance = 1e-7;

// The peak of f near `found` from f at the three tabled positions of the
// interpolation weights around it, where f is exact: the vertex of the
// parabola through them. Between tabled positions the weights are blended
// linearly, so f bends only at them and its maximum sits on one of them,
// up to 1 / (2 * interpolation_phases) of a sample off; the parabola takes
// that away. `found` as it is where the three do not make a peak or leave
// [low, high].
template <class F>
peak on_tabled_positions(const F& f, peak found, double low, double high) {
  constexpr double h = 1.0 / interpolation_phases;
  const double centre = std::round(found.lag * interpolation_phases) / interpolation_phases;
  if (centre - h < low || centre + h > high) return found;
  const double before = f(centre - h);
  const double at_centre = f(centre);
  const double after = f(centre + h);
  const double bend = before - 2.0 * at_centre + after;
  if (!(bend < 0.0) || before > at_centre || after > at_centre) return found;
  const parabola_vertex vertex = quadratic_peak(before, at_centre, after);  // in steps of h
  return {centre + vertex.offset * h, vertex.height, 0.0};
}

}  // namespace period_stages

}  // namespace partigen
