#pragma once

#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

// A harmonic tone with exactly known fundamental and harmonic amplitudes,
// for the tests and the benchmarks: sample t is
//   envelope(t) * sum over h of amplitude[h-1] * sin(2 pi h f t / rate + phase[h-1])
// plus white Gaussian noise. The phase of every partial is computed afresh
// every 256 samples from the exact cycle count, so it never drifts.
struct tone_recipe {
  double sample_rate = 44100.0;
  double frequency = 440.0;
  std::vector<double> amplitudes;  // harmonic h at index h - 1
  std::vector<double> phases;      // radians, as many as amplitudes (empty: all 0)
  double seconds = 1.0;
  double attack = 0.0;   // seconds of a linear rise from 0 at the start
  double release = 0.0;  // seconds of a linear fall to 0 at the end
  // Noise power below the power of the steady tone, in dB; infinity: none.
  double snr_db = std::numeric_limits<double>::infinity();
  uint64_t seed = 1;
};

std::vector<double> make_tone(const tone_recipe& recipe);

// A small, fast generator whose sequence is the same everywhere (the
// standard library's distributions are not).
class tone_random {
 public:
  explicit tone_random(uint64_t seed) : state_(seed) {}
  uint64_t next();
  double uniform();  // in [0, 1)
  double gaussian();
  int32_t below(int32_t n);  // 0 .. n-1

 private:
  uint64_t state_;
};

// Harmonic amplitudes of a few kinds of tone, every partial below 0.45 of
// the sample rate (where a recording's anti-alias filter leaves them):
//  - sawtooth: 1/h;
//  - odd: 1/h for odd h only;
//  - sparse: a random few of harmonics 1..40 (each kept with chance 1/4,
//    at 0 to -20 dB), with no common divisor, so the period is the
//    fundamental's even when it is missing;
//  - weak_fundamental: the sawtooth with harmonic 1 20 dB below harmonic 2;
//  - formant: the sawtooth through two resonances, at 700 Hz (80 Hz wide)
//    and 1200 Hz (100 Hz wide), like a vowel.
enum class tone_shape { sawtooth, odd, sparse, weak_fundamental, formant };

inline constexpr tone_shape every_tone_shape[] = {tone_shape::sawtooth, tone_shape::odd, tone_shape::sparse,
                                                  tone_shape::weak_fundamental, tone_shape::formant};

std::string_view tone_shape_name(tone_shape shape);

std::vector<double> shape_amplitudes(tone_shape shape, double frequency, double sample_rate, tone_random& random);
