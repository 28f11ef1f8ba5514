/*
 * Measures how alike a stretch and the stretch a fractional lag later are, after forming
 * per-whole-lag sums once so that each lag costs only a short interpolation. The constructor fills
 * the cross sums and the later stretch's energies for whole lags low - reach + 1 onward and, when
 * exact, the banded Gram matrix. rough() blends energies between whole lags, while operator()
 * takes w' G w from that band. best_lag_between scans rough() on an eighth-sample grid, keeps the
 * two highest local maxima, refines each with the exact reading, and then measures the peak's
 * bend.
 */
#include "analysis/period/lag_correlation.hpp"

#include <array>

namespace partigen {

namespace period_stages {

double interpolated_correlation(const double* cross, const double* later, int64_t origin, double first_energy,
                                double lag) {
  const int64_t whole = floor_to_int(lag);
  const double fraction = lag - static_cast<double>(whole);
  std::array<double, interpolation_taps> w;
  interpolation_weights(fraction, w.data());
  // Entry `here` belongs to floor(lag), so the taps start reach - 1 entries before it.
  const int64_t here = whole - origin;
  const double sum = dot(w.data(), cross + (here - reach + 1), interpolation_taps);
  double shifted = later[here];
  if (fraction > 0.0) shifted += fraction * (later[here + 1] - later[here]);
  return normalised(sum, first_energy, shifted);
}

lag_correlation::lag_correlation(const double* a, const double* later, int64_t width, int64_t low, int64_t high,
                                 bool exact)
    : low_(low), span_(static_cast<int32_t>(high - low) + interpolation_taps) {
  const auto n = static_cast<std::size_t>(span_);
  cross_.resize(n);
  later_.resize(n);
  energy_ = energy(a, width);
  cross_sums(a, later, width, span_, cross_.data());
  // later_[i] is the energy of later[i .. i + width): the stretch at the
  // whole lag low - reach + 1 + i. Moving on by one sample drops one
  // square and adds one.
  later_[0] = energy(later, width);
  for (std::size_t i = 1; i < n; ++i) {
    const double leaving = later[i - 1];
    const double entering = later[static_cast<int64_t>(i) - 1 + width];
    later_[i] = later_[i - 1] + entering * entering - leaving * leaving;
  }
  // Without the Gram band, operator() falls back to rough().
  if (!exact) return;
  // band_[i * band + d] is G[i][i + d] (= G[i + d][i]), for i + d < n.
  band_.resize(n * band);
  cross_sums(later, later, width, interpolation_taps, band_.data());
  // Moving both stretches on by one sample drops one product and adds one.
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double leaving = later[i];
    const double entering = later[static_cast<int64_t>(i) + width];
    for (std::size_t d = 0; d < band && i + d + 1 < n; ++d)
      band_[(i + 1) * band + d] =
          band_[i * band + d] - leaving * later[i + d] + entering * later[static_cast<int64_t>(i + d) + width];
  }
}

double lag_correlation::operator()(double lag) const {
  if (band_.empty()) return rough(lag);
  const int64_t whole = floor_to_int(lag);
  std::array<double, interpolation_taps> w;
  interpolation_weights(lag - static_cast<double>(whole), w.data());
  // With entry i at whole lag low - reach + 1 + i, `offset` is the first tap's entry, the same one
  // rough() starts from.
  const auto offset = static_cast<std::size_t>(whole - low_);
  const double cross = dot(w.data(), cross_.data() + offset, interpolation_taps);
  std::array<double, interpolation_taps> gw{};
  // This loop forms gw = G w. Only the entries G[i][i + d] with d >= 0 are stored, so those below
  // the diagonal are read from the transposed row.
  for (std::size_t j = 0; j < band; ++j) {
    // G[offset + j][offset + k], below the diagonal and on and above it.
    const double weight = w[j];
    for (std::size_t k = 0; k < j; ++k) gw[k] += weight * band_[(offset + k) * band + (j - k)];
    const double* g = band_.data() + (offset + j) * band;
    for (std::size_t k = j; k < band; ++k) gw[k] += weight * g[k - j];
  }
  return normalised(cross, energy_, dot(w.data(), gw.data(), interpolation_taps));
}

double lag_correlation::rough(double lag) const {
  // Entry i of the sums belongs to whole lag low - reach + 1 + i.
  return interpolated_correlation(cross_.data(), later_.data(), low_ - reach + 1, energy_, lag);
}

double correlation_at(const sample_buffer& x, int64_t a, int64_t width, double lag) {
  const int64_t whole = floor_to_int(lag);
  // Setting low = high = floor(lag) forms only the sums for this one lag. `later` follows the
  // class's convention of pointing reach - 1 samples before the whole lag.
  const lag_correlation c(x.data() + a, x.data() + a + whole - reach + 1, width, whole, whole, true);
  return c(lag);
}

peak best_lag_between(const double* a, const double* later, int64_t width, int64_t low, int64_t high, bool exact) {
  const lag_correlation c(a, later, width, low, high, exact);
  constexpr double step = 0.125;
  // Take low = 100 and high = 102: 2 / 0.125 + 1 gives 17 grid points, from 100 to 102 inclusive.
  const auto count = static_cast<int32_t>(static_cast<double>(high - low) / step) + 1;
  sample_buffer value(static_cast<std::size_t>(count));  // filled whole next
  for (int32_t i = 0; i < count; ++i)
    value[static_cast<std::size_t>(i)] = c.rough(static_cast<double>(low) + i * step);
  std::array<int32_t, 2> tops{-1, -1};
  for (int32_t i = 0; i < count; ++i) {
    const auto k = static_cast<std::size_t>(i);
    // A point is skipped unless it is at least its left neighbour and above its right one. On a
    // plateau, only its last point is kept, and both ends of the grid can count.
    if ((i > 0 && value[k] < value[k - 1]) || (i + 1 < count && value[k] <= value[k + 1])) continue;
    if (tops[0] < 0 || value[k] > value[static_cast<std::size_t>(tops[0])]) {
      tops[1] = tops[0];
      tops[0] = i;
    } else if (tops[1] < 0 || value[k] > value[static_cast<std::size_t>(tops[1])]) {
      tops[1] = i;
    }
  }
  peak best;
  for (const int32_t i : tops) {
    if (i < 0) continue;
    const double lag = static_cast<double>(low) + i * step;
    // Each grid peak is refined within one grid step either side, clamped to [low, high].
    const peak p = maximise(c, std::max(static_cast<double>(low), lag - step),
                            std::min(static_cast<double>(high), lag + step), fine_tolerance);
    if (p.value > best.value) best = p;
  }
  best = on_tabled_positions(c, best, static_cast<double>(low), static_cast<double>(high));
  // The bend is the second difference with a half-sample step, divided by 0.25 (the step squared).
  // It is set only when both neighbours lie inside low <= lag < high + 1.
  if (best.lag - 0.5 >= static_cast<double>(low) && best.lag + 0.5 < static_cast<double>(high + 1))
    best.bend = (best.value - 0.5 * (c(best.lag - 0.5) + c(best.lag + 0.5))) / 0.25;
  return best;
}

lag_range lags_around(double centre, double spread) {
  // The lowest lag is held at 1. For example, centre 50.3 with spread 2 gives the range 48 to 53.
  return {std::max<int64_t>(1, floor_to_int(centre - spread)), ceil_to_int(centre + spread)};
}

peak best_lag_near(const sample_buffer& x, int64_t a, int64_t width, double centre, double spread) {
  const lag_range r = lags_around(centre, spread);
  return best_lag_between(x.data() + a, x.data() + a + r.low - reach + 1, width, r.low, r.high);
}

}  // namespace period_stages

}  // namespace partigen
