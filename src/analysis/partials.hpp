#pragma once

#include "analysis/period_analysis.hpp"
#include "analysis/spectrum.hpp"

#include <vector>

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

// Each group is transformed alone. Harmonic h reads the larger of:
//  - the groups' mean at bin k * h (what holds its phase from group to
//    group, noise falling with the number of groups), and
//  - their power there less the noise's (what keeps its level but not its
//    phase: a timbre that moves, ranks that beat), the noise's power
//    taken from the bins between the harmonics around it.
// Partials that sound off their harmonic's bin (the stretched partials of
// a piano or a guitar) are sought, where each harmonic spans 8 bins or
// more, in the Hann-windowed power within 0.3 of a harmonic's spacing of
// where the stretch seen so far puts them: a peak that stands well above
// the noise more than half a bin from k * h reads as partial h, at its
// own amplitude. Empty when `taken` holds no groups apart.
partial_reading read_partials(const period_points& taken);
