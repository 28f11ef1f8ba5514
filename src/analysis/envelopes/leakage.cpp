#include "analysis/envelopes/leakage.hpp"

#include "analysis/numeric.hpp"

#include <cmath>
#include <cstddef>
#include <numbers>

namespace partigen {

namespace {

// Neighbours further than this many partials away leak less than the
// window's far side lobes: a few parts in a million.
constexpr std::size_t reach = 3;
// Offsets within this of a whole number of cycles pass nothing.
constexpr double whole = 1e-9;

}  // namespace

double hann_share(double offset) {
  const double x = std::fabs(offset);
  if (x < whole) return 1.0;
  if (std::fabs(x - 1.0) < whole) return 0.5;
  const double nearest = std::round(x);
  if (nearest >= 2.0 && std::fabs(x - nearest) < whole) return 0.0;
  return std::sin(std::numbers::pi * x) / (std::numbers::pi * x * (1.0 - x * x));
}

void take_out_leakage(std::vector<cplx>& measured, const std::vector<double>& ratios, std::vector<cplx>& also,
                      const std::vector<double>& also_ratios, double periods) {
  const std::size_t n = measured.size();
  // Leakage from partial j into a sum at ratio r.
  const auto leak = [&](const std::vector<cplx>& amplitude, std::size_t j, double r) {
    const double share = hann_share(periods * (ratios[j] - r));
    return cplx{share * amplitude[j].re, share * amplitude[j].im};
  };
  const auto neighbours = [&](std::size_t centre, auto&& each) {
    const std::size_t from = centre > reach ? centre - reach : 0;
    const std::size_t to = std::min(n - 1, centre + reach);
    for (std::size_t j = from; j <= to; ++j)
      if (ratios[j] > 0.0) each(j);
  };
  if (n == 0) return;
  std::vector<cplx> estimate = measured;
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<cplx> next = measured;
    for (std::size_t h = 0; h < n; ++h) {
      if (!(ratios[h] > 0.0)) continue;
      neighbours(h, [&](std::size_t j) {
        if (j == h) return;
        const cplx l = leak(estimate, j, ratios[h]);
        next[h].re -= l.re;
        next[h].im -= l.im;
      });
    }
    estimate = std::move(next);
  }
  for (std::size_t g = 0; g < also.size(); ++g) {
    // The partials nearest the ratio: those around its place in the series.
    std::size_t centre = 0;
    while (centre + 1 < n && ratios[centre] < also_ratios[g]) ++centre;
    neighbours(centre, [&](std::size_t j) {
      const cplx l = leak(estimate, j, also_ratios[g]);
      also[g].re -= l.re;
      also[g].im -= l.im;
    });
  }
  measured = std::move(estimate);
}

}  // namespace partigen
