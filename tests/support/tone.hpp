#pragma once

#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

// The one maker of steady tones for the tests and the benchmarks (a tone
// whose pitch moves is made by moving_tone.hpp, which integrates its phase).

// A naive waveform: one of these shapes drawn sample by sample from its
// phase, as simple synthesisers draw it, with no band-limiting, so that its
// harmonics above half the rate fold back between its harmonics and its
// samples repeat exactly only after many periods, if ever.
enum class naive_shape { none, sine, square, sawtooth, triangle, trapezium };

// A tone with exactly known fundamental: sample t is
//   envelope(t) * sum over h of amplitude[h-1] * sin(2 pi h f t / rate + phase[h-1])
// or, for a naive shape, envelope(t) * peak * shape(f t / rate), plus white
// Gaussian noise, rounded to 16 bits where asked. The phase of every
// partial is computed afresh every 256 samples from the exact cycle count,
// so it never drifts; a naive shape's phase is the exact cycle count's
// fraction at every sample.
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
  naive_shape naive = naive_shape::none;  // none: the sum of `amplitudes`
  double peak = 1.0;                      // of a naive shape, which runs from -peak to peak
  bool sixteen_bit = false;               // rounded to steps of 1/32768, as a 16-bit file holds it
};

std::vector<double> make_tone(const tone_recipe& recipe);

std::string_view naive_shape_name(naive_shape shape);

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

// A note as the analysis meets it: the amplitudes of `shape`, 0.6 s with a
// 50 ms attack and a 100 ms release, no noise. With tone_phases::drawn each
// harmonic's phase is drawn from `random` (after the amplitudes), else all
// are 0. Change what else the note needs on the recipe it returns.
enum class tone_phases { zero, drawn };

tone_recipe shaped_recipe(tone_shape shape, double sample_rate, double frequency, tone_random& random,
                          tone_phases phases = tone_phases::drawn);

// Ranks that beat: `recipe` sounded by one rank at each of `cents` from its
// frequency, at equal levels, each rank's partials at phases of their own
// (from the recipe's seed), and its noise added once, at its SNR below the
// power of the ranks together.
std::vector<double> make_ranks(const tone_recipe& recipe, const std::vector<double>& cents);
