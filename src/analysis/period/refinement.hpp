#pragma once

// The refinement: the period measured to parts in a million or better by
// comparing a stretch with the one many periods later, the lag growing in
// stages so that no stage slips to the next multiple; and the verdict on
// whether the refined period holds.

#include "analysis/period.hpp"
#include "analysis/period/region.hpp"

#include <cstdint>
#include <optional>

namespace partigen {

namespace period_stages {

struct refined {
  double period = 0.0;
  double long_value = 0.0;  // the correlation at the longest lag it was measured at
  double uncertainty = 0.0;  // of the period, in samples
};

// The stretch the refinement uses: at most a second and a half (and at
// least 65536 samples) around the middle of the steady part. Its two
// stretches compared cost the same wherever they lie; a longer lag would
// add precision, but a pitch that drifts a little over a long note would
// mislead it.
region_part refinement_part(region_part steady, double sample_rate);

// Each stage compares a stretch of at most this many samples with the one
// a lag later: the precision comes from the length of the lag.
inline constexpr int64_t refinement_width = 8192;

// Refines `period`, known to within `uncertainty` samples, over
// x[part.first .. + part.count). Each stage compares a stretch with the
// one a whole number of periods later; the lag grows from stage to stage
// while the range it must search stays within a fraction of a period, so
// that the stage cannot slip to the next multiple, until the two stretches
// lie at the two ends of the part.
refined refine(const region_signal& x, region_part part, double period, double uncertainty);

// The correlation of (at most 8192 samples at) the start of `part` with the
// stretch one period later.
double periodicity_over(const region_signal& x, region_part part, double period);

// Why the refined period is no period: noise where the tone hardly repeats
// after one period; unsteady where it resembles itself far less at the
// refinement's long lag than one period on. Empty where the period holds.
std::optional<no_period> doubt(double periodicity, double long_value);

}  // namespace period_stages

}  // namespace partigen
