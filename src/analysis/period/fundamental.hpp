#pragma once

// The fundamental: which pitch the partials of the tone form a harmonic
// series of, and how sure that is. The search finds a period by
// correlation, which a strong high partial, a vibrato or stretched
// partials can hold at a multiple or a fraction of the one heard; the
// partials themselves are weighed here, and the search is asked again
// near the fundamental they give where the two disagree.

#include "analysis/period.hpp"
#include "analysis/period/region.hpp"

#include <cstdint>
#include <functional>
#include <vector>

namespace partigen {

namespace period_stages {

// A peak of the tone's spectrum: its frequency in cycles per sample and
// its weight, its amplitude over the strongest's (peaks more than 40 dB
// below the strongest are left out).
struct spectral_peak {
  double frequency = 0.0;
  double weight = 0.0;
};

// The peaks of the power spectrum of `part`, averaged over up to eight
// Blackman-Harris frames of `frame` samples (a power of two) spread over
// it: a local maximum over the main lobe and over 1.5 % of its frequency
// either way (so that a partial smeared by a vibrato stands as one peak),
// standing 6 dB above the spectrum at the ends of that reach, above the floor.
std::vector<spectral_peak> spectral_peaks(const region_signal& x, region_part part, int32_t frame);

// How well the harmonics of `f` (cycles per sample) account for the peaks:
// the weight of the peaks within 3 % of one of its harmonics (at most a
// quarter of a harmonic; for a pitch that moves and partials that stretch),
// or that are aliases of them, over the weight of them all (each weighs its
// amplitude), less
// half the share of its harmonics up to the highest peak (40 at most)
// that no peak comes near. 1 for a tone whose every harmonic sounds; a
// fraction of the fundamental loses about a quarter for each harmonic of
// its own that is missing half of the time; a multiple loses the weight of
// the peaks between its harmonics.
// Where the pitch moves by `excursion` (a share of its frequency, lowest
// to highest; 0 for a steady one), only the peaks below harmonic
// 1 / excursion are weighed, where the partials have not yet merged.
double harmonic_score(const std::vector<spectral_peak>& peaks, double f, double excursion);

// The pitch the peaks are a harmonic series of, and the best distinct
// rival (more than 50 cents from it): both in cycles per sample, 0 where
// there is none. The candidates are the strongest and the lowest peaks
// over 1 to 40, the search's own pitch `found` (0 for none) over 1 to 40
// and times 2, 3, 4, 3/2 and 2/3, each between `lowest` and `highest`.
// Confidence: confidence_of the score's lead over the rival.
struct fundamental_verdict {
  double frequency = 0.0;
  double score = 0.0;
  double rival = 0.0;
  double rival_score = 0.0;
  double confidence = 0.0;
  double found_score = 0.0;  // of the search's pitch
};
fundamental_verdict weigh_fundamental(const std::vector<spectral_peak>& peaks, double found, double excursion,
                                      double lowest, double highest);

// The confidence of a pitch whose score leads (or trails: a negative lead)
// the best of the other pitches by `lead`: 0.5 for a tie, 1 for a lead of
// 0.25 (a full series over its own lower octave), 0 for a deficit as large.
double confidence_of(double lead);

// Below this confidence a reading is refused as ambiguous, with the two
// candidates named.
inline constexpr double least_confidence = 0.2;

// The search over the region, within the limits given.
using period_searcher = std::function<period_search(const period_limits&)>;

// The search's reading checked against the partials: kept where the
// fundamental they give lies within 50 cents of it; otherwise (and where
// the search refused a tone whose partials form a clear harmonic series)
// the search is asked again within 7 % of that fundamental, and what it
// finds there is taken. A reading whose confidence is below
// least_confidence is refused as ambiguous.
// `whole` is the outline of samples first..last, read once for the search
// and for this.
period_search settle_fundamental(const sample_source& samples, double sample_rate, int64_t first, int64_t last,
                                 const period_limits& limits, const region_outline& whole,
                                 const period_searcher& search);

}  // namespace period_stages

}  // namespace partigen
