#pragma once
// Ranks that beat: organ ranks, an accordion's reeds or a chorus tuned a
// few cents apart, so that each harmonic of the tone is two or more
// partials close together. The harmonics are read over their combined
// partial (read_partials); this says how far apart the ranks lie.

#include "analysis/period.hpp"
#include "common/sample_source.hpp"

namespace partigen {

// The cents between the lowest and the highest rank of a tone whose period
// was found, 0 for a tone of one rank or where the ranks cannot be told.
// One Blackman-Harris power spectrum of the middle of the steady part (the
// longest power of two up to 65536 samples) is read around each harmonic
// within 35 dB of the strongest: its distinct peaks within 50 cents of it
// (and a quarter of a harmonic), within 20 dB of its highest and parted by
// a dip of 6 dB, and the cents between its outer two. Ranks part every
// harmonic by the same cents; a vibrato, a tremolo or noise splits them
// into many peaks, or by the same hertz. So the spread is read only where
// at least three harmonics are split into two to four peaks, those agree
// (within a tenth or a cent of their median), and they are at least two
// thirds of the harmonics split at all: their median. Ranks closer than
// about two and a half bins at every harmonic read as one.
double rank_spread(const sample_source& samples, const found_period& found);

}  // namespace partigen
