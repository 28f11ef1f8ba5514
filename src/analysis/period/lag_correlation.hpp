#pragma once

// The normalised correlation of a stretch with the one a lag later, read
// between whole lags by band-limited interpolation, and the best lag in a
// short range: what the refinement and the weighing measure with.

#include "analysis/period/basics.hpp"
#include "analysis/period/peak.hpp"

#include <cstdint>
#include <vector>

namespace partigen {

namespace period_stages {

// The normalised correlation at a fractional `lag` from the cross sums and
// the energies of the later stretch at whole lags, both indexed so that
// entry i belongs to whole lag i + origin: the cross sums interpolated with
// the weights of the lag's fraction, the energy blended linearly between
// the whole lags on either side. Reads the entries of whole lags
// floor(lag) - reach + 1 .. floor(lag) + reach.
double interpolated_correlation(const double* cross, const double* later, int64_t origin, double energy,
                                double lag);

// The normalised correlation of `width` samples from `a` with the stretch
// `lag` later, for lags in a short range low <= lag < high + 1, for the
// price of a few whole-lag sums: the cross sums at whole lags are formed
// once and each lag interpolates them with its weights. `later` points at
// the sample low - reach + 1 after a[0] and is read on to the sample
// high + reach + width - 1 after a[0].
//
// rough() blends the energy of the later stretch linearly from the whole
// lags on either side; operator() takes the energy of the interpolated
// stretch itself, w' G w with G the Gram matrix of the shifted stretches
// (formed once, only when asked for). Only the latter divides out the
// small errors of the interpolation's gain, which shift the peak of a
// clear tone by some thousandths of a sample otherwise. w' G w reads only
// the entries of G less than interpolation_taps from its diagonal, and only
// those are formed: the range of lags can grow to almost a period, and the
// whole of G would then take memory and time in the square of the period
// (a gigabyte at a period of 13000 samples).
class lag_correlation {
 public:
  lag_correlation(const double* a, const double* later, int64_t width, int64_t low, int64_t high, bool exact);

  // For low <= lag < high + 1: with the energy of the interpolated stretch
  // when the Gram matrix was formed.
  double operator()(double lag) const;

  // The same with the energy of the later stretch blended between whole lags.
  double rough(double lag) const;

 private:
  int64_t low_;
  int32_t span_;
  // Filled whole as they are sized: never zeroed first.
  sample_buffer cross_;
  sample_buffer later_;
  static constexpr std::size_t band = interpolation_taps;
  std::vector<double> band_;
  double energy_ = 0.0;
};

// The normalised correlation of x[a .. a + width) with the stretch `lag`
// later, that stretch interpolated when the lag is fractional. Needs
// `reach` samples of room around the later stretch.
double correlation_at(const sample_buffer& x, int64_t a, int64_t width, double lag);

// The highest correlation of `width` samples from `a` with the stretch a
// lag in [low, high] later (`later` as for lag_correlation), on a grid of
// eighth samples and then refined around the best two grid peaks (a narrow
// peak, as from strong high harmonics, would show at whole lags far lower
// than it is).
peak best_lag_between(const double* a, const double* later, int64_t width, int64_t low, int64_t high,
                      bool exact = false);

// The lags searched around `centre`, `spread` to either side.
struct lag_range {
  int64_t low;
  int64_t high;
};
lag_range lags_around(double centre, double spread);

// best_lag_between within one signal: x[a .. a + width) against the
// stretch a lag within `spread` of `centre` later.
peak best_lag_near(const sample_buffer& x, int64_t a, int64_t width, double centre, double spread);

}  // namespace period_stages

}  // namespace partigen
