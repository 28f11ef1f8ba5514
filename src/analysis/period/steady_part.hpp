#pragma once

// The steady part of the tone: where the level holds within the stretch the
// pitch holds over, and later, the same less the ends that do not repeat
// after one period. The period is measured over it and the analysis takes
// its periods from it.

#include "analysis/period/region.hpp"

#include <cstdint>
#include <optional>

namespace partigen {

namespace period_stages {

// Within `within`, the longest stretch of frames (each a whole number of
// periods, at least 10 ms) whose level holds: within 24 dB of the loudest,
// and changing by at most 0.5 dB per 10 ms from either neighbour. The
// frames at an attack or a release fail that; so does the first frame
// after it. `within` itself when it holds fewer than three frames, or no
// two steady frames in a row.
region_part level_steady_part(const region_signal& x, region_part within, double period, double sample_rate);

// The steady part of `pitched` for a tone of about `period` samples, long
// enough to compare two periods with the interpolation's room around them:
// where the level holds, else the whole of `pitched`, else the whole
// region. Empty where not even the region is that long.
std::optional<region_part> steady_part(const region_signal& x, region_part pitched, double period, double sample_rate);

// The steady part less the frames at either end that do not repeat after
// one period as well as the whole does (the start of the next note, say,
// at the same level as this one). Frames as in level_steady_part; at least
// half of the part is kept.
region_part trim_to_period(const region_signal& x, region_part part, double period, double periodicity,
                       double sample_rate);

}  // namespace period_stages

}  // namespace partigen
