#pragma once

#include "analysis/period_analysis.hpp"
#include "analysis/spectrum.hpp"

#include <vector>

namespace partigen {

// The tone's partials from groups of whole periods laid out one by one
// (lay_period_groups).
struct partial_reading {
  // Entry h: the amplitude of partial h on the scale of harmonic_spectrum
  // (the magnitude of bin k * h of the groups' mean), entry 0 bin 0 of it;
  // the peak is the strongest partial.
  spectrum harmonics;
  // Entry h: partial h's frequency over the fundamental's, as measured; h
  // itself where no partial stands out near it. Entry 0 is 0.
  std::vector<double> ratios;
};

// Each group is transformed alone. Harmonic h reads the largest of:
//  - the groups' mean at bin k * h (what holds its phase from group to
//    group, noise falling with the number of groups);
//  - their power there less the noise's (what keeps its level but not its
//    phase: a timbre that moves, ranks that beat);
//  - where each harmonic spans 6 bins or more, their Hann-windowed power
//    over the bins around where the partial lies (two or three either
//    side), scaled back by the window's share, less the noise's (a partial
//    spread over its neighbours: two ranks a few cents apart, a vibrato the
//    contour held only roughly).
// The noise's power is read in the windowed bins between where the
// partials lie. Partials off their harmonic's bin (the stretched partials
// of a piano or a guitar) are sought there too, within 0.35 of a
// harmonic's spacing of where the stretch fitted to the partials below
// puts them; where that stretch puts one more than 0.15 of a bin from
// k * h, its own windowed peak reads it where that reads higher. Empty
// when `taken` holds no groups apart.
partial_reading read_partials(const period_points& taken);

}  // namespace partigen
