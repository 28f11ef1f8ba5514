#include "analysis/period_analysis.hpp"

#include "analysis/resample.hpp"
#include "analysis/transform_length.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace partigen {

namespace {

// Groups averaged at most: beyond this the noise falls slowly and the time
// grows.
constexpr int32_t most_groups = 16;
// Groups laid out apart at most: each costs an interpolation and half a
// transform. Where the tone repeats after one period with a correlation of
// at least 0.999 (noise more than 30 dB down) and a pitch that holds, half
// as many leave the noise far below every level that counts; at 0.99999
// (50 dB), a quarter as many.
constexpr int32_t most_groups_apart = 16;
constexpr double clean_periodicity = 0.999;
constexpr double cleanest_periodicity = 0.99999;

// How far (in samples) a group summed sample by sample may lie from its
// place: a harmonic at half the sample rate then keeps at least cos(pi / 16)
// = 98% of its amplitude in the sum, and harmonic_spectrum restores it.
constexpr double most_shift = 1.0 / 16.0;

// The whole number of periods after the first at which each group starts,
// spread evenly over the `last_offset` + 1 places there are.
std::vector<int64_t> evenly_spread(int32_t groups, int64_t last_offset) {
  std::vector<int64_t> offsets(static_cast<std::size_t>(groups), 0);
  for (int32_t g = 1; g < groups; ++g) offsets[static_cast<std::size_t>(g)] = last_offset * g / (groups - 1);
  return offsets;
}

// o * period less the nearest whole number: how far a group o periods on
// lies from a whole sample.
double off_whole(int64_t o, double period) {
  const double at = static_cast<double>(o) * period;
  return at - std::round(at);
}

// Places for the groups, each near its evenly spread place, that lie as
// near a whole number of samples as the periods around that place allow:
// group g takes the best of the places nearer to its own even place than
// to any other group's.
std::vector<int64_t> near_whole_samples(int32_t groups, int64_t last_offset, double period) {
  std::vector<int64_t> offsets(static_cast<std::size_t>(groups), 0);
  const int64_t halves = 2 * static_cast<int64_t>(groups - 1);
  for (int32_t g = 0; g < groups; ++g) {
    const int64_t from = g == 0 ? 0 : (last_offset * (2 * g - 1) + halves - 1) / halves;
    const int64_t to = g + 1 == groups ? last_offset : (last_offset * (2 * g + 1) + halves - 1) / halves - 1;
    int64_t best = from;
    for (int64_t o = from + 1; o <= to; ++o)
      if (std::fabs(off_whole(o, period)) < std::fabs(off_whole(best, period))) best = o;
    offsets[static_cast<std::size_t>(g)] = best;
  }
  return offsets;
}

// The groups at `offsets` averaged the cheap way, when they allow it: each
// group's samples from the whole sample nearest its start summed sample by
// sample, and the sum interpolated once, at the groups' mean distance from
// those whole samples. A group shifted by d samples from its place turns
// harmonic h by 2 pi h d / period, so the sum holds each harmonic times the
// mean of those turns; `shifts` keeps every d so that the harmonics can be
// restored. Empty when a group lies more than most_shift from the mean, or
// the samples the sum needs leave the stretch.
std::optional<std::vector<double>> sum_near_whole_samples(const sample_source& samples, int64_t stretch_first,
                                                          int64_t stretch_count, const std::vector<int64_t>& offsets,
                                                          double period, int64_t first, double step,
                                                          std::span<double> out) {
  const auto groups = static_cast<double>(offsets.size());
  double mean = 0.0;
  for (const int64_t o : offsets) mean += off_whole(o, period);
  mean /= groups;
  std::vector<double> shifts;
  for (const int64_t o : offsets) {
    shifts.push_back(mean - off_whole(o, period));
    if (std::fabs(shifts.back()) > most_shift) return std::nullopt;
  }
  // Sample first + round(o * period) + lowest + e of the stretch, for the
  // group at o, goes into entry e of the sum; the interpolation reads
  // entries floor(start) - reach + 1 = 0 to floor(start + (N - 1) * step)
  // + reach, the last taken as it computes it.
  const int64_t lowest = static_cast<int64_t>(std::floor(mean)) - interpolation_reach + 1;
  const double start = mean - static_cast<double>(lowest);
  const double last_position = start + static_cast<double>(out.size() - 1) * step;
  const int64_t entries = static_cast<int64_t>(std::floor(last_position)) + interpolation_reach + 1;
  std::vector<double> sum(static_cast<std::size_t>(entries), 0.0);
  std::vector<double> group(sum.size());
  for (const int64_t o : offsets) {
    const int64_t from = first + static_cast<int64_t>(std::round(static_cast<double>(o) * period)) + lowest;
    if (from < 0 || from + entries > stretch_count) return std::nullopt;
    samples.read(stretch_first + from, group);
    for (std::size_t e = 0; e < sum.size(); ++e) sum[e] += group[e];
  }
  resample(sum, start, step, out);
  for (double& v : out) v /= groups;
  return shifts;
}

// n points from `start`, `spacing` samples apart, resampled from the
// samples their interpolation reads and no more, which `group` holds.
void resample_group(const sample_source& samples, double start, double spacing, std::span<double> out,
                    std::vector<double>& group) {
  const auto from = static_cast<int64_t>(std::floor(start)) - interpolation_reach + 1;
  const auto to =
      static_cast<int64_t>(std::floor(start + static_cast<double>(out.size() - 1) * spacing)) + interpolation_reach;
  group.resize(static_cast<std::size_t>(to - from + 1));
  samples.read(from, group);
  resample(group, from, start, spacing, out);
}

// k, the most whole periods that fit in max_points (at most `available`),
// and N, the number of points they are laid onto: from k * period up, the
// length within a few percent whose transform costs least; a span within a
// hair of a whole number of samples whose transform the passes handle is
// that number, so that a whole-sample period takes the samples as they are.
struct layout {
  int32_t periods = 0;
  int32_t points = 0;
};
layout periods_onto_points(int64_t available, double period) {
  const auto k = static_cast<int32_t>(std::min<int64_t>(available, static_cast<int64_t>(max_points / period)));
  const double span = k * period;
  const auto at_least = static_cast<int32_t>(std::ceil(span - 1e-9 * span));
  const bool whole = std::fabs(span - at_least) <= 1e-9 * span;
  return {k, whole && smooth_length_from(at_least) == at_least ? at_least : cheap_length_from(at_least)};
}

}  // namespace

std::optional<period_points> resample_periods(const sample_source& samples, double period, int64_t first,
                                              int64_t count) {
  const int64_t total = samples.size();
  if (!(period >= 1.0) || period > max_points || first < 0 || count < 1 || first + count > total) return std::nullopt;
  // Whole periods that fit in the stretch with the interpolation's room on
  // both sides.
  const double room = static_cast<double>(count - 2 * interpolation_reach);
  const auto available = static_cast<int64_t>(std::floor(room / period));
  if (available < 1) return std::nullopt;
  const auto [k, n] = periods_onto_points(available, period);
  const double span = k * period;
  const double spacing = span / n;

  period_points out;
  out.periods = k;
  out.period = period;
  out.points.count = n;
  out.groups = static_cast<int32_t>(std::min<int64_t>(most_groups, available / k));
  const int64_t last_offset = available - k;
  out.first = static_cast<double>(first + interpolation_reach);
  const std::span<double> points(out.points.value.data(), static_cast<std::size_t>(n));

  // Many groups each interpolated cost more than all else: where the places
  // near their even ones lie close enough to whole samples (a long steady
  // tone has many to choose from), they are summed first.
  if (out.groups > 1) {
    const std::vector<int64_t> offsets = near_whole_samples(out.groups, last_offset, period);
    if (auto shifts = sum_near_whole_samples(samples, first, count, offsets, period, interpolation_reach, spacing,
                                             points)) {
      out.shifts = std::move(*shifts);
      out.end = out.first + static_cast<double>(offsets.back()) * period + span;
      out.first += static_cast<double>(offsets.front()) * period;
      return out;
    }
  }

  // Group g starts offsets[g] whole periods after the first, interpolated
  // at its own place.
  const std::vector<int64_t> offsets = evenly_spread(out.groups, last_offset);
  out.end = out.first + static_cast<double>(last_offset) * period + span;
  std::vector<double> sum(static_cast<std::size_t>(n), 0.0);
  std::vector<double> values(static_cast<std::size_t>(n));
  std::vector<double> group;
  for (const int64_t offset : offsets) {
    resample_group(samples, out.first + static_cast<double>(offset) * period, spacing, values, group);
    for (std::size_t j = 0; j < values.size(); ++j) sum[j] += values[j];
  }
  for (std::size_t j = 0; j < sum.size(); ++j) points[j] = sum[j] / out.groups;
  return out;
}

std::optional<period_points> resample_periods(const sample_source& samples, const found_period& found) {
  return resample_periods(samples, found.period, found.steady_first, found.steady_count);
}

std::optional<period_points> resample_periods(std::span<const double> samples, double period, int64_t first,
                                              int64_t count) {
  return resample_periods(sample_span(samples), period, first, count);
}

std::optional<period_points> resample_periods(std::span<const double> samples, const found_period& found) {
  return resample_periods(sample_span(samples), found);
}

double harmonic_gain(const period_points& taken, int32_t harmonic) {
  if (taken.shifts.empty()) return 1.0;
  constexpr double two_pi = 2 * std::numbers::pi;
  double re = 0.0;
  double im = 0.0;
  for (const double shift : taken.shifts) {
    const double turn = two_pi * harmonic * shift / taken.period;
    re += std::cos(turn);
    im += std::sin(turn);
  }
  return std::hypot(re, im) / static_cast<double>(taken.shifts.size());
}

spectrum harmonic_spectrum(const spectrum& bins, const period_points& taken) {
  spectrum s = harmonic_spectrum(bins, taken.periods);
  if (taken.shifts.empty()) return s;
  s.peak = 0.0;
  for (int32_t h = 1; h < s.points; ++h) {
    double& m = s.magnitude[static_cast<std::size_t>(h)];
    m /= harmonic_gain(taken, h);
    s.peak = std::max(s.peak, m);
  }
  return s;
}

spectrum harmonic_spectrum(const spectrum& bins, int32_t periods) {
  spectrum s;
  if (periods < 1 || bins.points < 1) return s;
  // Harmonic h is measured while k * h lies below half the points.
  const int32_t last = (bins.points - 1) / 2 / periods;
  s.points = last + 1;
  s.magnitude[0] = bins.magnitude[0];
  for (int32_t h = 1; h <= last; ++h) {
    const double m = bins.magnitude[static_cast<std::size_t>(h) * static_cast<std::size_t>(periods)];
    s.magnitude[static_cast<std::size_t>(h)] = m;
    s.peak = std::max(s.peak, m);
  }
  return s;
}

namespace {

// Where the contour reaches `cycles` periods: between its marks linearly,
// beyond them along the slope of the nearest two.
// The mark at or before `cycles` on the contour (the first where it lies
// before them all, the last but one where it lies beyond), from `from` on:
// points laid in order walk the marks instead of searching them.
std::size_t mark_before(const std::vector<double>& c, double cycles, std::size_t from = 0) {
  std::size_t i = from;
  while (i + 2 < c.size() && c[i + 1] <= cycles) ++i;
  return i;
}

double position_on_contour(const found_period& found, double cycles, std::size_t i) {
  const std::vector<double>& c = found.cycles;
  const double rise = c[i + 1] - c[i];
  const double into = rise > 0.0 ? (cycles - c[i]) / rise : 0.0;
  return static_cast<double>(found.first_mark) + static_cast<double>(found.mark_spacing) * (static_cast<double>(i) + into);
}

double position_on_contour(const found_period& found, double cycles) {
  return position_on_contour(found, cycles, mark_before(found.cycles, cycles));
}

// The samples from..to (both included) of the recording, and the values
// at `positions` interpolated from them.
void interpolate_positions(const sample_source& samples, const std::vector<double>& positions, std::span<double> out) {
  const auto from = static_cast<int64_t>(std::floor(positions.front())) - interpolation_reach + 1;
  const auto to = static_cast<int64_t>(std::floor(positions.back())) + interpolation_reach;
  std::vector<double> group(static_cast<std::size_t>(to - from + 1));
  samples.read(from, group);
  for (std::size_t j = 0; j < positions.size(); ++j) out[j] = interpolate(group, positions[j] - static_cast<double>(from));
}

}  // namespace

std::optional<period_points> lay_period_groups(const sample_source& samples, const found_period& found) {
  const double period = found.period;
  const int64_t total = samples.size();
  if (!(period >= 1.0) || period > max_points) return std::nullopt;
  const bool moving = found.cycles.size() >= 2;
  // The whole periods the part holds with the interpolation's room around
  // it: along the contour, those between its first and last marks.
  int64_t available = 0;
  double first_start = 0.0;
  int64_t first_cycle = 0;
  if (moving) {
    // Whole periods from the first whose start has the interpolation's
    // room before it, to the last whose end has it after it.
    const double last_cycle = found.cycles.back();
    while (static_cast<double>(first_cycle) < last_cycle && position_on_contour(found, static_cast<double>(first_cycle)) <
                                           static_cast<double>(interpolation_reach))
      ++first_cycle;
    double end_cycle = std::floor(last_cycle);
    while (end_cycle > static_cast<double>(first_cycle) &&
           position_on_contour(found, end_cycle) + interpolation_reach + 1 > static_cast<double>(total))
      end_cycle -= 1.0;
    available = static_cast<int64_t>(end_cycle) - first_cycle;
  } else {
    if (found.steady_first < 0 || found.steady_count < 1 || found.steady_first + found.steady_count > total)
      return std::nullopt;
    const double room = static_cast<double>(found.steady_count - 2 * interpolation_reach);
    available = static_cast<int64_t>(std::floor(room / period));
    first_start = static_cast<double>(found.steady_first + interpolation_reach);
  }
  if (available < 1) return std::nullopt;
  const auto [k, n] = periods_onto_points(available, period);
  const double span = k * period;

  period_points out;
  out.periods = k;
  out.period = period;
  out.points.count = n;
  const int32_t most = moving                                         ? most_groups_apart
                       : found.periodicity >= cleanest_periodicity ? most_groups_apart / 4
                       : found.periodicity >= clean_periodicity    ? most_groups_apart / 2
                                                                    : most_groups_apart;
  out.groups = static_cast<int32_t>(std::min<int64_t>(most, available / k));
  const std::vector<int64_t> offsets = evenly_spread(out.groups, available - k);
  std::vector<double> positions(static_cast<std::size_t>(n));
  std::vector<double> group;
  for (const int64_t offset : offsets) {
    std::size_t mark = 0;
    for (int32_t j = 0; j < n; ++j) {
      const double into = static_cast<double>(j) * span / n;  // in samples at the mean period
      if (moving) {
        const double cycles = static_cast<double>(first_cycle + offset) + into / period;
        mark = mark_before(found.cycles, cycles, mark);
        positions[static_cast<std::size_t>(j)] = position_on_contour(found, cycles, mark);
      } else {
        positions[static_cast<std::size_t>(j)] = first_start + static_cast<double>(offset) * period + into;
      }
    }
    const double lowest = std::floor(positions.front()) - interpolation_reach + 1;
    const double highest = std::floor(positions.back()) + interpolation_reach;
    if (lowest < 0 || highest >= static_cast<double>(total)) continue;
    std::vector<double>& values = out.separate.emplace_back(static_cast<std::size_t>(n));
    out.separate_starts.push_back(positions.front());
    if (moving) {
      interpolate_positions(samples, positions, values);
    } else {
      // Evenly spaced: resampled in one pass.
      resample_group(samples, positions.front(), span / n, values, group);
    }
    if (out.separate.size() == 1) out.first = positions.front();
    out.end = positions.back() + span / n;
  }
  if (out.separate.empty()) return std::nullopt;
  out.groups = static_cast<int32_t>(out.separate.size());
  for (int32_t j = 0; j < n; ++j) {
    double sum = 0.0;
    for (const std::vector<double>& apart : out.separate) sum += apart[static_cast<std::size_t>(j)];
    out.points.value[static_cast<std::size_t>(j)] = sum / out.groups;
  }
  return out;
}

}  // namespace partigen
