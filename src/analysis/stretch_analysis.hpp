#pragma once

#include "analysis/spectrum.hpp"
#include "common/sample_source.hpp"
#include "wav/samples.hpp"

#include <vector>
#include <cstdint>
#include <span>

namespace partigen {

// The values a transform takes: for a stretch, each the exact integer sum
// of q consecutive samples; for whole periods laid onto the points, the
// mean of the groups at each point.
struct analysis_points {
  // On the heap: a reading and its copies would otherwise take tens of
  // kilobytes of stack each.
  std::vector<double> value = std::vector<double>(max_points, 0.0);
  int32_t count = 0;
};

// Sums runs of q consecutive samples, from sample `first` on, into
// count / q points; the samples after the last whole run are not used. The
// stretch must lie inside the data and make 1..max_points points.
analysis_points form_points(const sample_view& samples, int64_t first, int32_t count, int32_t q);

// The same for samples already decoded to doubles; integer-valued samples
// give exactly the sums above.
analysis_points form_points(std::span<const double> samples, int64_t first, int32_t count, int32_t q);

// The same for samples read where they lie, a block at a time, so that a
// long stretch summed into few points needs no memory of its size; the
// sums are those of the overload above, bit for bit. `count` may exceed
// the int32 range.
analysis_points form_points(const sample_source& samples, int64_t first, int64_t count, int32_t q);

// Transforms the points, taken as exactly one period, and measures every bin.
spectrum analyse_points(const analysis_points& points);

}  // namespace partigen
