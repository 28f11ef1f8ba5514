#pragma once

// The level and the pitch of a recording frame by frame, a few
// milliseconds apart: what the notes are found in.

#include "common/sample_source.hpp"

#include <cstdint>
#include <vector>

namespace partigen {

// One frame of the track.
struct track_frame {
  // The mean square of the samples within half a hop of the frame's
  // centre, less their mean, in dB (-300 for silence).
  double level_db = -300.0;
  // The same of the sample-to-sample differences, which weigh each
  // partial by its frequency: a struck note's onset shows in them over a
  // lower note that still sounds.
  double bright_db = -300.0;
  // The period heard around the centre, in samples (fractional), and how
  // far the signal is from repeating at it: the cumulative mean normalised
  // difference there (de Cheveigne and Kawahara, "YIN, a fundamental
  // frequency estimator for speech and music", 2002), 0 for a perfectly
  // periodic stretch, about 1 for noise. A period of 0 where none was
  // found.
  double period = 0.0;
  double aperiodicity = 1.0;
};

// Frames `hop` samples apart, frame i centred on sample first + i * hop.
struct frame_track {
  int64_t first = 0;
  int64_t hop = 1;
  // The longest period looked for, in samples: each frame's pitch is read
  // over twice this around its centre.
  int64_t longest_period = 0;
  std::vector<track_frame> frames;

  int64_t centre(std::size_t i) const { return first + static_cast<int64_t>(i) * hop; }
};

// The frames of samples first..last (both included, within the
// recording), `hop` samples apart (at least 1), with periods looked for
// from 2 samples up to `longest_period` (at least 4). Samples outside the
// region are taken as silence. With a `decimation` over 1, the pitch is
// read at the rate divided by it, after a low-pass filter (periods from 2
// of those samples up), and the levels at the recording's own.
frame_track track_frames(const sample_source& samples, int64_t first, int64_t last, int64_t hop,
                         int64_t longest_period, int32_t decimation = 1);

}  // namespace partigen
