#pragma once

// A partial's complex amplitude in one frame, laid along a pitch that
// moves: what the envelopes measure every harmonic with.

#include "analysis/complex.hpp"
#include "common/sample_source.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace partigen {

// The fundamental at a frame's centre and how fast it moves, in cycles
// per sample and cycles per sample per sample.
struct local_pitch {
  double frequency = 0.0;
  double slope = 0.0;
};

// The samples of a frame, each weighted by a Hann window `length` samples
// long (fractional) centred on `centre` (fractional too), with samples
// outside first..last of the recording taken as silence.
class weighted_frame {
 public:
  weighted_frame(const sample_source& samples, int64_t first, int64_t last, double centre, double length);

  // The frame's sum of w[n] x[n] e^(-i phase(n)), the phase of a partial
  // `ratio` times the fundamental's, 0 at the centre and advancing along
  // `pitch`; scaled so that a sine of amplitude a at that partial reads a
  // complex value of magnitude a.
  cplx partial(double ratio, local_pitch pitch) const;
  // The same for each of `ratios`, into `out` (as many).
  void partials(std::span<const double> ratios, local_pitch pitch, std::span<cplx> out) const;

 private:
  double offset_ = 0.0;  // the first weighted sample's distance from the centre, in samples
  double weight_ = 0.0;  // the window's sum
  std::vector<double> weighted_;
};

}  // namespace partigen
