#include "analysis/period/moving_pitch.hpp"

#include "analysis/period/refinement.hpp"
#include "analysis/period/steady_part.hpp"

namespace partigen {

namespace period_stages {

result<std::optional<moving_pitch>, no_period> follow_where_it_moves(const region_signal& x, region_part loud,
                                                                     region_part measured, region_part steady,
                                                                     double heard, double longest,
                                                                     std::optional<no_period> doubt, bool voiced,
                                                                     double sample_rate) {
  const std::optional<region_part> level_holds = steady_part(x, loud, heard, sample_rate);
  region_part part = level_holds ? refinement_part(*level_holds, sample_rate) : measured;
  std::optional<phase_track> track = follow_moving_pitch(x, part, heard, longest, sample_rate);
  // Only a part the probes agreed on that neither starts where the level
  // holds nor is as long as that part gets the second look: one that
  // shares either is a piece of the same stretch, and a pitch that glides
  // over a fifth can be followed over such a piece (its probes agree
  // loosely over the start of the glide) and read as one note.
  if (!track && doubt && part.first != measured.first && part.count != measured.count) {
    part = measured;
    track = follow_moving_pitch(x, part, heard, longest, sample_rate);
  }
  if (!track) {
    if (!doubt) return std::optional<moving_pitch>{};
    return *doubt == no_period::noise && voiced ? no_period::unsteady : *doubt;
  }
  // A pitch that holds over the part the probes agree on is taken over the
  // longer part where it is followed.
  if (!doubt && part.count <= steady.count) return std::optional<moving_pitch>{};
  return std::optional<moving_pitch>{moving_pitch{part, std::move(*track)}};
}

}  // namespace period_stages

}  // namespace partigen
