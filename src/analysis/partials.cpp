#include "analysis/partials.hpp"

#include "analysis/numeric.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace partigen {

namespace {

// Each harmonic spans at least this many bins where partials are sought
// off their harmonics, and where the noise is read between them: fewer
// leave no bins far enough from the harmonics.
constexpr int32_t bins_to_search = 6;
// How far from where the stretch puts it a partial is sought, as a share
// of the harmonics' spacing.
constexpr double search_reach = 0.35;
// A peak off the harmonic's bin counts as a partial where its power stands
// this far above the noise's in the windowed bins (6 dB).
constexpr double above_noise = 4.0;
// How far (in bins) either side of a partial its power is summed, where
// the harmonics lie far enough apart: the window's main lobe spans two,
// and a partial the contour held only roughly spreads a little further.
constexpr int64_t band_reach = 3;
// The Hann window keeps this share of white noise's power in each bin.
constexpr double hann_noise_share = 0.375;
// A partial this far (in bins) from its harmonic's bin loses 3% of its
// amplitude there (a quarter of a level); where the stretch puts it
// further, the windowed peak reads it instead where that reads higher.
constexpr double on_bin_reach = 0.15;
// Partials that set the stretch: within 40 dB of the strongest harmonic.
// The stretch is held below a bound that puts partial 10 a fifth sharp,
// beyond any string's.
constexpr double stretch_setting_share = 0.01;
constexpr double most_stretch = 0.0125;


}  // namespace

partial_reading read_partials(const period_points& taken) {
  partial_reading reading;
  const auto groups = static_cast<double>(taken.separate.size());
  const int32_t n = taken.points.count;
  const int32_t k = taken.periods;
  if (taken.separate.empty() || k < 1 || n < 1) return reading;
  const int32_t half = n / 2;
  std::vector<double> power(at(half) + 1, 0.0);
  std::vector<double> windowed(at(half) + 1, 0.0);
  const int32_t last = (n - 1) / 2 / k;
  std::vector<cplx> mean(at(last) + 1, cplx{0.0, 0.0});
  // On the heap, where the memory the stages before gave back serves
  // again, rather than 128 KB of fresh stack.
  std::vector<cplx> data(at(n));
  std::vector<cplx> other(at(n));
  // Two groups at a time, one as the real part and one as the imaginary
  // part of one transform, which the symmetry of real signals' transforms
  // takes apart: X1[b] = (Z[b] + conj Z[N - b]) / 2, X2[b] = (Z[b] - conj
  // Z[N - b]) / 2i.
  std::vector<cplx> x(at(half) + 2);
  const auto take = [&]() {
    for (int32_t b = 0; b <= half; ++b) power[at(b)] += x[at(b)].re * x[at(b)].re + x[at(b)].im * x[at(b)].im;
    for (int32_t b = 1; b < half; ++b) {
      const double re = 0.5 * x[at(b)].re - 0.25 * (x[at(b - 1)].re + x[at(b + 1)].re);
      const double im = 0.5 * x[at(b)].im - 0.25 * (x[at(b - 1)].im + x[at(b + 1)].im);
      windowed[at(b)] += re * re + im * im;
    }
    for (int32_t h = 0; h <= last; ++h) {
      mean[at(h)].re += x[at(static_cast<int64_t>(h) * k)].re;
      mean[at(h)].im += x[at(static_cast<int64_t>(h) * k)].im;
    }
  };
  for (std::size_t g = 0; g < taken.separate.size(); g += 2) {
    const std::vector<double>& first = taken.separate[g];
    const bool pair = g + 1 < taken.separate.size();
    for (int32_t i = 0; i < n; ++i) data[at(i)] = {first[at(i)], pair ? taken.separate[g + 1][at(i)] : 0.0};
    const cplx* z = fft(data.data(), other.data(), n);
    for (int32_t b = 0; b <= half + 1 && b < n; ++b) {
      const cplx& zb = z[at(b)];
      const cplx& zm = z[at((n - b) % n)];
      x[at(b)] = {0.5 * (zb.re + zm.re), 0.5 * (zb.im - zm.im)};
    }
    take();
    if (!pair) continue;
    for (int32_t b = 0; b <= half + 1 && b < n; ++b) {
      const cplx& zb = z[at(b)];
      const cplx& zm = z[at((n - b) % n)];
      x[at(b)] = {0.5 * (zb.im + zm.im), -0.5 * (zb.re - zm.re)};
    }
    take();
  }
  for (double& p : power) p /= groups;
  for (double& p : windowed) p /= groups;

  // Where partial m lies, in bins, for a stretch B of the partials.
  const auto partial_bin = [&](double m, double b) { return k * m * std::sqrt(1.0 + b * m * m); };
  // The noise's power per bin around partial h: the median of the bins at
  // least three from where every partial lies, within a harmonic's spacing,
  // read in the windowed power (where a partial off its bin leaks far less
  // into them) and scaled to the bins' own.
  const auto noise_near = [&](int32_t h, double b) {
    if (k < bins_to_search) return 0.0;
    std::vector<double> between;
    const auto from = static_cast<int64_t>(std::ceil(partial_bin(h - 1, b)));
    const auto to = static_cast<int64_t>(std::floor(partial_bin(h + 1, b)));
    for (int64_t bin = std::max<int64_t>(from, 1); bin <= to && bin < half; ++bin) {
      bool clear = true;
      for (int32_t m = std::max(1, h - 2); m <= h + 2; ++m)
        if (std::fabs(static_cast<double>(bin) - partial_bin(m, b)) < 3.0) clear = false;
      if (clear) between.push_back(windowed[at(bin)]);
    }
    return upper_median(between) / hann_noise_share;
  };

  spectrum& s = reading.harmonics;
  s.points = last + 1;
  s.magnitude[0] = std::hypot(mean[0].re, mean[0].im) / groups;
  reading.ratios.assign(at(last) + 1, 0.0);
  // Partials that set the stretch are measured against the strongest
  // harmonic as its bin reads it.
  double strongest = 0.0;
  for (int32_t h = 1; h <= last; ++h) strongest = std::max(strongest, power[at(static_cast<int64_t>(h) * k)]);
  strongest = std::sqrt(strongest);
  double inharmonicity = 0.0;  // B in f_h = h f0 sqrt(1 + B h^2)
  double stretch_sum = 0.0;
  double stretch_weight = 0.0;
  for (int32_t h = 1; h <= last; ++h) {
    const int64_t bin = static_cast<int64_t>(h) * k;
    const double noise = noise_near(h, inharmonicity);
    const double coherent = std::hypot(mean[at(h)].re, mean[at(h)].im) / groups;
    // A partial spread over the bins around its own (two ranks of an
    // organ a few cents apart, a pitch the contour did not hold exactly) has
    // its power there all the same: the windowed power of the five bins
    // around where it lies, which the window's main lobe spans and where the
    // leakage of the others is far below it, scaled back by the window's
    // share, less the noise's.
    double band = 0.0;
    if (k >= bins_to_search) {
      const int64_t reach_bins = k >= 2 * band_reach + 6 ? band_reach : 2;
      const int64_t centre =
          std::clamp<int64_t>(std::llround(partial_bin(h, inharmonicity)), reach_bins + 1, half - reach_bins - 1);
      for (int64_t b = centre - reach_bins; b <= centre + reach_bins; ++b) band += windowed[at(b)];
      band = band / hann_noise_share - static_cast<double>(2 * reach_bins + 1) * noise;
    }
    double amplitude = std::sqrt(std::max({coherent * coherent, power[at(bin)] - noise, band}));
    double ratio = h;
    if (k >= bins_to_search && h >= 2) {
      const double expected = partial_bin(h, inharmonicity);
      const auto lo = std::max<int64_t>(1, std::llround(expected - search_reach * k));
      const auto hi = std::min<int64_t>(half - 1, std::llround(expected + search_reach * k));
      int64_t best = lo;
      for (int64_t b = lo + 1; b <= hi; ++b)
        if (windowed[at(b)] > windowed[at(best)]) best = b;
      const double floor = hann_noise_share * noise;
      if (best > lo && best < hi && windowed[at(best)] > above_noise * floor && windowed[at(best - 1)] > 0.0 &&
          windowed[at(best + 1)] > 0.0) {
        const double a = std::log(windowed[at(best - 1)]);
        const double c = std::log(windowed[at(best)]);
        const double e = std::log(windowed[at(best + 1)]);
        const parabola_vertex vertex = quadratic_peak(a, c, e);
        const double top = std::exp(vertex.height);
        const double position = static_cast<double>(best) + vertex.offset;
        const double own = 2.0 * std::sqrt(std::max(0.0, top - floor));
        ratio = position / k;
        // Where the stretch of the partials below puts this one off its
        // bin, its own peak reads it; noise that only nudges a peak off
        // its bin does not.
        if (std::fabs(expected - static_cast<double>(bin)) > on_bin_reach && own > amplitude) amplitude = own;
        if (own >= stretch_setting_share * strongest) {
          // B by least squares over the partials found so far, from
          // (f_h / h f0)^2 - 1 = B h^2: the upper partials, which move
          // furthest, weigh most.
          const double r = ratio / h;
          const double h2 = static_cast<double>(h) * h;
          stretch_sum += h2 * (r * r - 1.0);
          stretch_weight += h2 * h2;
          inharmonicity = std::clamp(stretch_sum / stretch_weight, 0.0, most_stretch);
        }
      }
    }
    s.magnitude[at(h)] = amplitude;
    s.peak = std::max(s.peak, amplitude);
    reading.ratios[at(h)] = ratio;
  }
  return reading;
}

}  // namespace partigen
