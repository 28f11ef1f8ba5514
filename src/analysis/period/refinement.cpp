#include "analysis/period/refinement.hpp"

#include "analysis/period/lag_correlation.hpp"
#include "analysis/period/peak.hpp"
#include "analysis/period/probes.hpp"

#include <algorithm>
#include <cmath>

namespace partigen {

namespace period_stages {

region_part refinement_part(region_part steady, double sample_rate) {
  const int64_t most = std::max<int64_t>(65536, std::llround(1.5 * sample_rate));
  if (steady.count <= most) return steady;
  return {steady.first + (steady.count - most) / 2, most};
}

refined refine(const region_signal& x, region_part part, double period, double uncertainty) {
  const int64_t usable = part.count - 2 * reach - 4;
  const int64_t width = std::min(refinement_width, usable / 3);
  refined out{period, 0.0, uncertainty};
  if (width < 1) return out;
  // The longest lag, with the range searched around it, leaves room for
  // the stretch compared.
  const auto final_multiple = std::max<int64_t>(
      1, floor_to_int(static_cast<double>(usable - width - 2) / period - 0.45));
  sample_buffer early;
  sample_buffer later;
  // The lag grows while what it must search stays within a couple of
  // samples (and well within a period).
  const double room = std::min(2.0, 0.45 * period);
  auto multiple = std::clamp<int64_t>(floor_to_int(room / uncertainty), 1, final_multiple);
  double spread = std::min(static_cast<double>(multiple) * uncertainty + 1.0, 0.45 * period);
  double first_value = 2.0;  // the correlation at the first stage's lag
  for (;;) {
    const lag_range r = lags_around(static_cast<double>(multiple) * period, spread);
    if (r.high + width > usable - 2) return out;
    // The two stretches in the middle of the part.
    const int64_t a = part.first + reach + (usable - 2 - width - r.high) / 2;
    x.smoothed(a, width, early);
    x.smoothed(a + r.low - reach + 1, r.high - r.low + 2 * reach + width - 1, later);
    // The energy of the interpolated stretch itself only where the lag is
    // final; the earlier stages need less.
    const bool last = multiple == final_multiple;
    const peak p = best_lag_between(early.data(), later.data(), width, r.low, r.high, last);
    // A peak at an end of the range may lie beyond it: the range widens,
    // while it stays well within a period.
    const bool at_end = p.lag - static_cast<double>(r.low) < 0.125 || static_cast<double>(r.high) - p.lag < 0.125;
    if (at_end && spread < 0.45 * period) {
      spread = std::min(2.0 * spread, 0.45 * period);
      continue;
    }
    if (first_value > 1.5) first_value = p.value;
    out = {p.lag / static_cast<double>(multiple), p.value,
           lag_uncertainty(p, width, !last, 1.0 - first_value) / static_cast<double>(multiple)};
    period = out.period;
    // A tone that resembles itself far less at this lag than at the first
    // does not hold its period; the caller sees that in long_value.
    if (multiple == final_multiple || p.value < 0.7 * first_value) return out;
    uncertainty = out.uncertainty;
    auto next = std::clamp<int64_t>(floor_to_int(room / uncertainty), 1, final_multiple);
    if (next <= multiple) {
      // A peak too broad or too noisy for the usual step: the lag doubles,
      // and the range searched widens with it, while that stays well
      // within a period.
      next = std::min(2 * multiple, final_multiple);
      if (static_cast<double>(next) * uncertainty + 1.0 > 0.45 * period) return out;
    }
    multiple = next;
    spread = std::min(static_cast<double>(multiple) * uncertainty + 1.0, 0.45 * period);
  }
}

double periodicity_over(const region_signal& x, region_part part, double period) {
  const int64_t width = std::min<int64_t>(part.count - 2 * reach - ceil_to_int(period) - 4, 8192);
  const sample_buffer start = x.window(part.first, width + ceil_to_int(period) + 2 * reach + 1);
  return correlation_at(start, reach, width, period);
}

std::optional<no_period> doubt(double periodicity, double long_value) {
  if (periodicity < clear_periodicity) return no_period::noise;
  // Noise lowers both correlations alike; a period that does not hold
  // (notes with no common period, a gliding or wavering pitch) lowers the
  // long one far more. A little jitter from period to period, as in a
  // voice, passes.
  if (long_value < 0.7 * periodicity) return no_period::unsteady;
  return std::nullopt;
}

}  // namespace period_stages

}  // namespace partigen
