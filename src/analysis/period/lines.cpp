#include "analysis/period/lines.hpp"

#include "analysis/numeric.hpp"
#include "analysis/real_transform.hpp"
#include "analysis/spectral_window.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <span>
#include <vector>

namespace partigen {

namespace period_stages {

line_verdict weigh_lines(const region_signal& x, region_part part, double period, double shortest,
                         const std::function<bool(double)>& repeats) {
  line_verdict out;
  // As many bins as the part allows, up to 32768: a line must show where
  // it lies to a small part of a harmonic.
  constexpr int64_t largest = 32768;
  const int32_t n = power_of_two_to(std::min(part.count, largest));
  if (static_cast<double>(n) < period) return out;
  // The four-term Blackman-Harris window: its side lobes lie 92 dB down,
  // far below the weakest line that counts, where a Hann window's would
  // count as lines of their own beside a strong one.
  // The samples are read straight into the transform's room, and the
  // levels go beside its bins: no room of their own for either.
  real_transform transform;
  const std::span<double> samples = transform.values_room(n);
  x.copy(part.first + (part.count - n) / 2, samples);
  const int32_t half = n / 2;
  apply_blackman_harris(samples);
  transform.forward_in_place();
  const std::span<double> level = transform.spare_room().first(at(half));  // natural log of the power
  transform.walk_bins([&](int32_t k, const cplx& z) { level[at(k)] = std::log(z.re * z.re + z.im * z.im + 1e-300); });
  struct line {
    double frequency;  // cycles per sample
    double level;
  };
  // The peaks, each at the top of its parabola: first the strongest, then
  // those within 28 dB of it, so that only the lines are kept.
  const auto each_peak = [&](const auto& take) {
    for (int32_t k = 5; k + 1 < half; ++k) {
      const double a = level[at(k - 1)];
      const double b = level[at(k)];
      const double c = level[at(k + 1)];
      if (!(b > a && b >= c)) continue;
      // The main lobe is near a parabola in the log of the power.
      const parabola_vertex vertex = quadratic_peak(a, b, c);
      take(line{(static_cast<double>(k) + vertex.offset) / static_cast<double>(n), vertex.height});
    }
  };
  double top = -1e300;
  bool any = false;
  each_peak([&](const line& l) {
    any = true;
    if (l.level > top) {
      top = l.level;
      out.strongest = l.frequency;
    }
  });
  if (!any) return out;
  const double floor = top - 2.8 * std::log(10.0);  // 28 dB
  std::vector<line> lines;
  each_peak([&](const line& l) {
    if (l.level >= floor) lines.push_back(l);
  });
  out.lowest = lines.front().frequency;
  // The harmonics of the period lie at least eight bins apart, twice the
  // half width of the window's main lobe, so that no two of them merge.
  if (static_cast<double>(n) < 8.0 * period) return out;
  // A line the period holds lies within three bins (in harmonics, at least
  // a hundredth) of one of its harmonics; aliased lines that merely come
  // near a harmonic of a long multiple lie well off it.
  const double tolerance = std::max(0.01, 3.0 * period / static_cast<double>(n));
  std::vector<line> held;
  bool strongest_held = false;
  for (const line& l : lines) {
    const double h = l.frequency * period;
    if (l.level >= floor && std::round(h) >= 1.0 && std::fabs(h - std::round(h)) <= tolerance) {
      held.push_back(l);
      strongest_held = strongest_held || l.level == top;
    }
  }
  // A period that does not hold the strongest line is a near coincidence
  // of a tone whose own period lies outside the range (just below half
  // the rate, say).
  if (!strongest_held) {
    out.inharmonic = out.strongest * shortest < 1.0;
    out.outside_range = !out.inharmonic;
    return out;
  }
  // Whether the period p holds line l: as one of its harmonics, or as the
  // alias of one above half the rate (of the first most_folded).
  auto holds = [&](double p, const line& l, bool& folded) {
    const double slack = tolerance * p / period;
    const double h = l.frequency * p;
    if (std::fabs(h - std::round(h)) <= slack) return true;
    for (auto k = static_cast<int64_t>(std::ceil(p / 2.0)); k <= most_folded; ++k) {
      const double above = static_cast<double>(k) / p;  // cycles per sample, above half the rate
      const double image = std::fabs(above - std::round(above));
      if (std::fabs(image - l.frequency) * p <= slack) {
        folded = true;
        return true;
      }
    }
    return false;
  };
  // Lines that are all harmonics of a period shorter than any looked for:
  // a tone above the range, which a multiple of its period must not stand for.
  int64_t common = 0;
  for (const line& l : held) common = std::gcd(common, std::llround(l.frequency * period));
  if (period / static_cast<double>(common) < shortest) {
    out.outside_range = true;
    return out;
  }
  const auto most = static_cast<int64_t>(std::floor(period / shortest));
  for (int64_t d = std::max<int64_t>(most, 1); d >= 1; --d) {
    const double p = period / static_cast<double>(d);
    bool folded = false;
    bool all = true;
    for (const line& l : held)
      if (!holds(p, l, folded)) {
        all = false;
        break;
      }
    // Aliases alone never make a period: the strongest line, which is
    // what is heard, must be one of its own harmonics.
    if (!all || (folded && (std::llround(out.strongest * p) < 1 ||
                            std::fabs(out.strongest * p - std::round(out.strongest * p)) > tolerance * p / period ||
                            !repeats(p))))
      continue;
    out.divisor = d;
    out.folded = folded;
    return out;
  }
  return out;
}

}  // namespace period_stages

}  // namespace partigen
