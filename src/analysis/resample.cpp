#include "analysis/resample.hpp"

#include "analysis/interpolation_rows.hpp"
#include "analysis/sums.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace partigen {

namespace {

constexpr int32_t phases = interpolation_phases;

// 513 rows of 64 weights (256 KB), read where the program lies: a position
// between two tabled ones blends its two neighbours linearly, which is
// exact to a few parts in a million, inside what the kernel itself gives
// up near 0.45 of the sample rate.
const double* weight_rows() { return interpolation_row_table.data(); }

}  // namespace

void interpolation_weights(double fraction, double* weights) {
  assert(fraction >= 0.0 && fraction < 1.0);
  const double* table = weight_rows();
  const double scaled = fraction * phases;
  auto p = static_cast<int32_t>(scaled);
  if (p >= phases) p = phases - 1;
  const double blend = scaled - p;
  const double* low = table + static_cast<std::size_t>(p) * interpolation_taps;
  const double* high = low + interpolation_taps;
  for (int32_t j = 0; j < interpolation_taps; ++j) weights[j] = low[j] + blend * (high[j] - low[j]);
}

namespace {

static_assert(interpolation_taps == 64, "blend_rows takes rows of 64 weights");

// The value at t of the band-limited signal through samples[0 ..), which
// reach samples each side of t hold.
double interpolate_at(const double* samples, double t, const sum_kernels& sums) {
  const double whole = std::floor(t);
  const auto first = static_cast<int64_t>(whole) - interpolation_reach + 1;
  const double scaled = (t - whole) * phases;
  auto p = static_cast<int32_t>(scaled);
  if (p >= phases) p = phases - 1;
  // The two tabled rows around t applied separately and blended: the same
  // as blending the weights first, up to rounding.
  const double* low = weight_rows() + static_cast<std::size_t>(p) * interpolation_taps;
  return sums.blend_rows(samples + first, low, scaled - p);
}

}  // namespace

double interpolate(std::span<const double> samples, double t) {
  assert(std::floor(t) - interpolation_reach + 1 >= 0 &&
         std::floor(t) + interpolation_reach <= static_cast<double>(samples.size()));
  return interpolate_at(samples.data(), t, sums());
}

void resample(std::span<const double> samples, double start, double step, std::span<double> out) {
  resample(samples, 0, start, step, out);
}

void resample(std::span<const double> samples, int64_t origin, double start, double step, std::span<double> out) {
  assert(out.empty() ||
         (std::floor(start) - interpolation_reach + 1 >= static_cast<double>(origin) &&
          std::floor(start + static_cast<double>(out.size() - 1) * step) + interpolation_reach <=
              static_cast<double>(origin) + static_cast<double>(samples.size())));
  sums().resample_rows(samples.data(), origin, weight_rows(), phases, start, step,
                       static_cast<int64_t>(out.size()), out.data());
}

}  // namespace partigen
