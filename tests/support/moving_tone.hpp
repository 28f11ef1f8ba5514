#pragma once

#include <cstdint>
#include <limits>
#include <vector>

// A tone whose pitch moves, made by integrating its phase sample by sample,
// so that every partial keeps an exactly known amplitude however the pitch
// moves: sample t is
//   sum over h of amplitude[h-1] * sin(ratio(h) * phase(t) + phase_h)
// with phase(t) the running sum of 2 pi f(t) / rate, f(t) the frequency
// times the vibrato, the drift and the jitter, and ratio(h) = h sqrt(1 +
// B h^2) (B = stretch; 0 for a harmonic tone). A subharmonic, where asked
// for, sounds at half the frequency; noise is white and Gaussian.
struct moving_tone {
  double sample_rate = 48000.0;
  double frequency = 220.0;
  std::vector<double> amplitudes;  // partial h at index h - 1
  double seconds = 1.5;
  double vibrato_cents = 0.0;  // depth, either way
  double vibrato_rate = 5.5;   // Hz
  double drift_cents = 0.0;    // from start to end, linearly, centred on the frequency
  double jitter_cents = 0.0;   // a random walk pulled back to the frequency, at about this depth
  double stretch = 0.0;        // B
  double subharmonic = 0.0;    // amplitude of a partial at half the frequency
  double snr_db = std::numeric_limits<double>::infinity();
  uint64_t seed = 1;

  // The frequency over time, in Hz, at sample t; and the ratio of
  // partial h to the fundamental.
  double frequency_at(int64_t t, const std::vector<double>& jitter) const;
  double ratio(int h) const;
};

std::vector<double> make_moving_tone(const moving_tone& tone);

// The mean frequency of the tone over samples first .. first + count - 1.
double mean_frequency(const moving_tone& tone, int64_t first, int64_t count);
