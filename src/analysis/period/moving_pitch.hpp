#pragma once
// A pitch that may move: a tone that failed the refinement's long lag, or
// whose probes agree only loosely, followed period by period over the part
// where its level holds.

#include "analysis/period.hpp"
#include "analysis/period/contour.hpp"
#include "analysis/period/region.hpp"
#include "common/result.hpp"

#include <optional>

namespace partigen {

namespace period_stages {

// A pitch followed where it moves, and the part it was followed over.
struct moving_pitch {
  region_part part;
  phase_track track;
};

// What a doubtful or loosely agreeing tone is: the pitch followed from the
// period heard (`heard`, up to `longest`) over the part of `loud` where the
// level holds, since probes, each at one period, agree over little of a
// vibrato or a drift; where it moves too far there (a voice's intonation),
// over `measured`, the part the probes agreed on. A tone that `doubt`s no
// period and is followed over no more than its `steady` part holds its
// pitch: none, to be read as steady. A doubted tone that cannot be followed
// is refused for that doubt, where noise is a pitch that moves in a
// `voiced` tone.
result<std::optional<moving_pitch>, no_period> follow_where_it_moves(const region_signal& x, region_part loud,
                                                                     region_part measured, region_part steady,
                                                                     double heard, double longest,
                                                                     std::optional<no_period> doubt, bool voiced,
                                                                     double sample_rate);

}  // namespace period_stages

}  // namespace partigen
