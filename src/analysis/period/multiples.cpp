#include "analysis/period/multiples.hpp"

#include "analysis/fft.hpp"
#include "analysis/kaiser_window.hpp"
#include "analysis/period/lag_correlation.hpp"
#include "analysis/period/peak.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace partigen {

namespace period_stages {

namespace {

// The low-pass filter reaches this many samples to either side: the ends
// of its output, and the weighing's margin, are that wide.
constexpr int32_t low_pass_reach = 48;
// The weighing compares stretches of this many samples.
constexpr int64_t check_width = 4096;

}  // namespace

sample_buffer low_passed(const region_signal& x, region_part part) {
  constexpr int32_t half = low_pass_reach;
  constexpr double cutoff = 0.475;
  constexpr double beta = 6.0;
  static_assert(beta * beta / 4.0 <= bessel_i0_reach);
  std::array<double, 2 * half + 1> h{};
  double sum = 0.0;
  const double scale = bessel_i0(beta);
  for (int32_t j = -half; j <= half; ++j) {
    const double u = static_cast<double>(j);
    const double edge = u / (half + 1);
    const double window = bessel_i0(beta * std::sqrt(1.0 - edge * edge)) / scale;
    const double sinc = j == 0 ? 2.0 * cutoff : std::sin(2.0 * pi * cutoff * u) / (pi * u);
    h[static_cast<std::size_t>(j + half)] = sinc * window;
    sum += sinc * window;
  }
  for (double& v : h) v /= sum;
  const sample_buffer in = x.window(part.first, part.count);
  sample_buffer out(at(part.count), 0.0);
  if (part.count > 2 * half)
    cross_sums(h.data(), in.data(), 2 * half + 1, static_cast<int32_t>(part.count - 2 * half), out.data() + half);
  return out;
}

std::optional<weighed> weigh_multiples(const sample_buffer& filtered, double period, double uncertainty, double shortest,
                                       double longest) {
  const region_part part{0, static_cast<int64_t>(filtered.size())};
  // Past the filter's zeroed ends, with room for the interpolation.
  const int64_t margin = low_pass_reach + reach + 2;
  const int64_t a = part.first + margin;
  const int64_t usable = part.count - 2 * margin - 2;
  struct candidate {
    double lag;
    double unexplained;
    double uncertainty;
  };
  std::vector<candidate> candidates;
  // Each over at least check_width samples and at least its own lag.
  auto consider = [&](double ratio) {
    const double lag = period * ratio;
    if (lag < shortest || lag > longest) return false;
    const double spread = std::min(uncertainty * ratio + 1.0, 0.45 * lag);
    const int64_t width = std::min(std::max(check_width, ceil_to_int(lag)), usable - ceil_to_int(lag + spread));
    if (width < std::max<int64_t>(ceil_to_int(lag), 64)) return false;
    const peak p = best_lag_near(filtered, a, width, lag, spread);
    candidates.push_back({p.lag, 1.0 - p.value, lag_uncertainty(p, width, true)});
    return true;
  };
  for (const double m : {3.0, 2.0}) consider(1.0 / m);
  if (!consider(1.0)) return std::nullopt;  // nothing to weigh against
  for (const double m : {2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0}) consider(m);
  double least = candidates.front().unexplained;
  for (const candidate& c : candidates) least = std::min(least, c.unexplained);
  // The floor lets a period through whose repetitions differ only by what
  // rounding to a few bits adds: 8-bit samples of a period of 36.75 repeat
  // exactly only every 147 samples, 45 dB below the tone. A fraction of a
  // real period leaves far more, as much as its missing harmonics weigh.
  const double allowed = least + 0.2 * least + 1e-3;
  for (const candidate& c : candidates)
    if (c.unexplained <= allowed) return weighed{c.lag, c.uncertainty};
  return std::nullopt;  // not reached: the least is allowed
}

weighed settle_multiple(const region_signal& x, region_part measured, double coarse, double spread, int32_t shortest,
                        int32_t longest) {
  // The weighing looks at most this far into the measured part: a
  // stretch, three of the longest lags after it, and room at both ends.
  const int64_t needed = check_width + 3 * static_cast<int64_t>(longest) + 512;
  const sample_buffer filtered = low_passed(x, {measured.first, std::min(measured.count, needed)});
  double period = coarse;
  double uncertainty = std::max(0.25, std::min(4.0 * spread, 0.002 * coarse));
  for (int round = 0; round < 4; ++round) {
    const std::optional<weighed> chosen =
        weigh_multiples(filtered, period, uncertainty, shortest, static_cast<double>(longest));
    if (!chosen) break;
    const bool same = std::fabs(chosen->lag / period - 1.0) < 0.1;
    uncertainty = chosen->uncertainty;  // the weighing measured it
    period = chosen->lag;
    if (same) break;
  }
  return {period, uncertainty};
}

}  // namespace period_stages

}  // namespace partigen
