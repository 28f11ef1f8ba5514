#pragma once

#include "common/result.hpp"
#include "common/sample_source.hpp"

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace partigen {

// The fundamental periods the search considers: in samples, from just
// above two (0.45 of the rate, below which interpolation between samples
// grows inexact) to the longest the analysis takes whole (max_points), and
// optionally narrowed further as frequencies. A tone outside them is
// refused, never read as some other period.
struct period_limits {
  double shortest_period = 2.2;     // samples
  double longest_period = 4096.0;   // samples
  double lowest_frequency = 0.0;    // Hz: 0 for no further bound
  double highest_frequency = std::numeric_limits<double>::infinity();  // Hz
};

// Why a region has no period to analyse.
enum class no_period {
  silence,    // every sample of the region is the same
  too_short,  // too few samples to compare one period with the next
  noise,      // no clear period and no steady tone in it
  out_of_range,  // a tone whose period lies outside the periods looked
                 // for: above 0.45 of the rate, or longer than the points
  unsteady,   // tones, but no period that holds over the region: a chord
              // with no common period, a pitch that glides or wavers
  inharmonic,  // a tone whose partials form no harmonic series: a bell
  ambiguous,   // partials that two pitches account for about equally well
};

// A period found in a region.
struct found_period {
  double period = 0.0;       // in samples, fractional
  int64_t steady_first = 0;  // the steady part of the tone that the period
  int64_t steady_count = 0;  // was measured over, and that the analysis takes its periods from
  // The correlation of the steady part with itself one period later, with
  // both stretches scaled to the same energy: 1 for a perfectly periodic
  // tone, about SNR / (SNR + 1) for a tone in white noise (SNR the power
  // ratio of tone to noise).
  double periodicity = 0.0;
  // How far the pitch moved where it was followed: the spread of the
  // instantaneous pitch between its 5th and 95th percentiles, in cents,
  // and the vibrato rate in Hz (0 where there is no vibrato).
  double spread_cents = 0.0;
  double vibrato_rate = 0.0;
  // Where the tone's periods lie when its pitch moves: the fundamental's
  // phase in periods, counted from the first mark, at marks every
  // `mark_spacing` samples from sample `first_mark`, over the steady part.
  // Empty for a pitch that holds, whose periods lie every `period` samples.
  std::vector<double> cycles;
  int64_t first_mark = 0;
  int64_t mark_spacing = 0;
  // How sure the reading is, from 0 to 1: how far the harmonic series of
  // the pitch accounts for the tone's partials better than that of any
  // other pitch (analysis/period/fundamental.hpp). 1 where the partials
  // could not be weighed (a period too long for the part to resolve its
  // harmonics).
  double confidence = 1.0;
  // Some lines of the tone are aliases of its harmonics, folded back at
  // half the rate (a waveform made without regard to the rate).
  bool aliases_held = false;
};

// Why a region has no period.
struct period_refusal {
  no_period reason = no_period::silence;
  // For an ambiguous tone: the periods (in samples) that account for its
  // partials about equally well, the likelier first.
  std::vector<double> candidates = {};
};

// The period of a region, or why there is none.
using period_search = result<found_period, period_refusal>;

// Finds the fundamental period of the tone in samples first..last (both
// included; the region is clipped to the recording) at `sample_rate`
// samples per second. The steady part is the longest stretch in which the
// period and the level hold (an attack and a release are left out); the
// period is measured over it to a few parts in a million or better.
period_search find_period(const sample_source& samples, double sample_rate, int64_t first, int64_t last,
                          const period_limits& limits = {});

// The same over the whole recording, and over samples in memory.
period_search find_period(const sample_source& samples, double sample_rate, const period_limits& limits = {});
period_search find_period(std::span<const double> samples, double sample_rate, int64_t first, int64_t last,
                          const period_limits& limits = {});
period_search find_period(std::span<const double> samples, double sample_rate, const period_limits& limits = {});

}  // namespace partigen
