#pragma once

// The contour: the tone's phase followed through a part, so that a pitch
// that wavers or drifts can be laid onto the points period by period, and
// how far and how fast it moved.

#include "analysis/period/region.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace partigen {

namespace period_stages {

// How far the pitch moved along the track: the instantaneous pitch over
// about 10 ms at every mark, in cents from the mean, and the spread
// between its 5th and 95th percentiles; the vibrato rate where a
// sinusoid of 3 to 12 Hz explains most of what moves once the drift is
// taken out (0 where none does, or the pitch moves less than 3 cents).
struct pitch_motion {
  double spread_cents = 0.0;
  double drift_cents = 0.0;  // of the line through the pitch, from end to end
  double vibrato_rate = 0.0;  // Hz
};
// The line through the track by least squares: its slope is the mean
// frequency, in periods per sample.
struct track_fit {
  double offset = 0.0;  // periods at the first mark
  double slope = 0.0;   // periods per sample
  // The mean frequency over the track, from its first mark to its last:
  // periods per sample.
  double mean_slope = 0.0;
  // The furthest the track lies from the line, smoothed over a few marks,
  // in periods.
  double largest_departure = 0.0;
  // The measuring's own noise in that smoothed departure, in periods: from
  // the mark-to-mark curvature of the track, which a pitch that moves at
  // up to a few hertz hardly bends.
  double departure_noise = 0.0;
};
// The fundamental's phase, in periods, at marks `spacing` samples apart
// from `first` (samples of the region), counted from the first mark.
struct phase_track {
  int64_t first = 0;
  int64_t spacing = 0;
  std::vector<double> cycles;
  int32_t harmonic = 1;  // the harmonic whose phase was followed
  // Where every harmonic of the period but those of a half (or a third)
  // of it is 30 dB or more below the strongest, 2 (or 3): the period
  // heard is that fraction of the one followed.
  int32_t divisor = 1;
  // Whether one of the three lowest harmonics is within 30 dB of the
  // strongest of the first eight: where none is, the period is more likely
  // the common period of notes sounding together than a tone's.
  bool low_harmonics_heard = true;
  // The line through it and how far the pitch moved along it
  // (follow_moving_pitch fills them in).
  track_fit fit;
  pitch_motion motion;
};

// Follows the phase of one of the tone's lowest harmonics (the strongest of
// the first three, unless all three are 20 dB or more below a higher one) through
// `part`: at every mark the harmonic's phase is measured over a Hann window
// two periods wide, by its own frequency at `period`, and unwrapped from
// mark to mark. A pitch within a semitone or so of `period` is followed.
// Empty where the part holds too few marks.
std::optional<phase_track> follow_phase(const region_signal& x, region_part part, double period);

track_fit fit_line(const phase_track& track);
// Whether the pitch along a fitted track moves far enough from one steady
// pitch that its periods are laid out along it.
bool moves(const phase_track& track);

// How far and how fast the pitch moved along the track (pitch_motion), from
// the line through it.
pitch_motion motion_of(const phase_track& track, const track_fit& fit, double sample_rate);

// The median correlation of one period with the next at up to eight marks
// spread over the track, each at its local period: near 1 for a tone that
// is followed, low for noise or notes that do not share a period.
double local_periodicity(const region_signal& x, const phase_track& track);

// The pitch of a tone that moves, followed through `part` from a coarse
// period: the track from the shortest multiple of `coarse` (up to four
// times it, and at most `longest`) whose three lowest harmonics are not all
// 30 dB below the strongest, through periods that resemble each other (a local
// periodicity of 0.7 or more), over a pitch that spans at most 250 cents
// and drifts at most a semitone. Empty where none does: noise, notes that
// share no period, a glide from note to note.
std::optional<phase_track> follow_moving_pitch(const region_signal& x, region_part part, double coarse, double longest,
                                               double sample_rate);

}  // namespace period_stages

}  // namespace partigen
