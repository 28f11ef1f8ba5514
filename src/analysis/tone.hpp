#pragma once
// One reading of a tone: its period, found or given, whole periods of it
// laid onto the points, and its harmonics. What --auto, --period and
// --frequency do to a recording, and what the tests and the benchmarks of
// that measure.

#include "analysis/period.hpp"
#include "analysis/period_analysis.hpp"
#include "analysis/spectrum.hpp"
#include "common/result.hpp"
#include "common/sample_source.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace partigen {

// Where the period comes from.
struct tone_request {
  enum class period_from { search, hint, exact };
  period_from source = period_from::search;
  // With a hint or exact: the period in samples, above 0.
  double period = 0.0;
};

// A tone read.
struct tone_reading {
  period_points taken;               // the whole periods as they were laid onto the points
  std::optional<found_period> found; // what the search found; none when the period was taken as given
  spectrum harmonics;                // entry h: harmonic h, on the level scale's magnitudes
  // Entry h: partial h's frequency over the fundamental's, where the
  // groups were read one by one; empty otherwise.
  std::vector<double> ratios;
  // Where the period was searched for: the cents between the lowest and
  // the highest rank of a tone of ranks that beat (rank_spread), 0 for
  // one rank.
  double ranks_cents = 0.0;
  // How fast the tone's level falls over the periods read, in dB per
  // second, where the groups were read one by one and it falls by 3 dB or
  // more from the first group to the last (a struck or plucked note): the
  // table is then a moment of a decaying note, the groups' mean.
  std::optional<double> decay;
};

// Why a tone could not be read.
struct tone_failure {
  enum class kind {
    no_period,       // the search found none (`reason` says why)
    no_period_near,  // none within a little over a semitone of the hint
    does_not_fit,    // the periods cannot be laid onto the points whole
  };
  kind what = kind::no_period;
  no_period reason = no_period::silence;  // with no_period and no_period_near
  double period = 0.0;                    // the hint, or the period that does not fit
  std::vector<double> candidates = {};    // with an ambiguous tone: the periods it may have, likelier first
};

// A period given as a hint stands where the search finds one within this
// factor of it (a little over a semitone); otherwise the search looks
// again, only that near.
inline constexpr double hint_reach = 1.07;

// Reads the tone in samples first..last (both included) at `sample_rate`:
//  - search: the period is found (find_period), groups of whole periods
//    from its steady part are laid out one by one, along the contour where
//    the pitch moves (lay_period_groups), and each partial is read over
//    them (read_partials), and the spread of its ranks (rank_spread);
//  - hint: the same, where the search's period lies near the hint, or the
//    search looks again only near it;
//  - exact: the period as given, groups summed over the whole region
//    (resample_periods), each harmonic read at its bin.
result<tone_reading, tone_failure> read_tone(const sample_source& samples, double sample_rate, int64_t first,
                                             int64_t last, const tone_request& request);

}  // namespace partigen
