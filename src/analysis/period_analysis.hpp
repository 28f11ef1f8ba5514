#pragma once

#include "analysis/period.hpp"
#include "analysis/spectrum.hpp"
#include "analysis/stretch_analysis.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace partigen {

// Whole periods of a tone laid onto N points, so that harmonic h of the
// tone falls exactly on bin periods * h of their transform.
struct period_points {
  analysis_points points;  // N = points.count values
  int32_t periods = 0;     // k: the whole periods the N points span
  int32_t groups = 0;      // groups of k periods averaged point by point
  double first = 0.0;      // sample where the first group starts
  double end = 0.0;        // sample where the last group ends
  double period = 0.0;     // in samples
  // Empty when every group was interpolated at its own place. Otherwise the
  // groups were summed sample by sample from the whole samples nearest their
  // places, and group g lies shifts[g] samples from its place in the sum:
  // harmonic_gain says what that leaves of each harmonic.
  std::vector<double> shifts;
  // The points of each group apart, when they were laid out separately
  // (lay_period_groups): `points` is then their mean.
  std::vector<std::vector<double>> separate;
  std::vector<double> separate_starts;  // where each group apart starts, in samples
};

// Lays whole periods of `period` samples, taken from samples first ..
// first + count - 1, onto N points: k is the most periods that fit in
// max_points, N the length from k * period up to a few percent above it
// whose transform costs least (k * period itself when that is a whole
// number the transform handles; never fewer points than samples, so
// nothing is lost), and the points are the band-limited
// interpolation of the samples at spacing k * period / N. Up to 16 groups
// of k periods, spread evenly over the stretch and each a whole number of
// periods from the first, are averaged point by point: whatever repeats
// with the period stays, noise falls by the square root of the number of
// groups. Where places near the even ones lie within 1/16 of a sample of
// whole samples (a long steady tone has many to choose from), the groups
// there are summed sample by sample and interpolated once, which costs a
// fraction of interpolating each; `shifts` then says how far each lay
// from whole samples. The interpolation reaches interpolation_reach
// samples beyond each group, all inside the stretch. Empty when the stretch holds no
// whole period with that room, or the period is longer than max_points
// samples.
std::optional<period_points> resample_periods(const sample_source& samples, double period, int64_t first,
                                              int64_t count);

// The same over the steady part that find_period reported, and over
// samples in memory.
std::optional<period_points> resample_periods(const sample_source& samples, const found_period& found);
std::optional<period_points> resample_periods(std::span<const double> samples, double period, int64_t first,
                                              int64_t count);
std::optional<period_points> resample_periods(std::span<const double> samples, const found_period& found);

// The harmonics of the tone from the transform of k whole periods: entry h
// is bin k * h, for the harmonics below half the number of points (points
// is one more than the last of them), entry 0 is bin 0. The peak is the
// strongest harmonic: neither bin 0 (a constant offset is no part of the
// tone) nor the bins between harmonics (noise and leakage) take part, so
// the strongest harmonic reads 127 whatever the offset.
spectrum harmonic_spectrum(const spectrum& bins, int32_t periods);

// The share of harmonic h of the tone that the points of `taken` hold: 1
// when every group was interpolated at its own place, otherwise the mean
// of the turns the groups' shifts give it (98% or more).
double harmonic_gain(const period_points& taken, int32_t harmonic);

// The harmonics from the transform of the points of `taken`, each restored
// by its gain.
spectrum harmonic_spectrum(const spectrum& bins, const period_points& taken);

// Up to 16 groups of k whole periods from the steady part that find_period
// reported, each laid onto the N points on its own, to be transformed one
// by one (read_partials), so that what does not hold its phase from group
// to group (a timbre that moves, ranks that beat, partials off the
// harmonics) is weighed by its power rather than cancelled in a sum. Where
// the pitch moves, each group is laid along the contour: point j of a group
// starting at whole period u lies where the tone's phase reaches
// u + j * k / N periods, so that harmonic h stays on bin k * h. Where it
// holds, the groups lie whole periods apart as resample_periods spreads
// them. k, N and the groups are chosen as there; `shifts` stays empty.
std::optional<period_points> lay_period_groups(const sample_source& samples, const found_period& found);

}  // namespace partigen
