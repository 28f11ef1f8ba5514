#pragma once

// Each harmonic of a tone over time: its amplitude frame by frame through
// a note, from the attack to the release, and the envelope an additive
// synthesiser needs from it (peak, attack, decay, sustain, release).

#include "analysis/tone.hpp"
#include "common/sample_source.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace partigen {

// One frame: the harmonics measured over a Hann window `periods_per_frame`
// periods of the fundamental long, centred on `centre`.
struct envelope_frame {
  int64_t centre = 0;  // in samples of the recording
  // The fundamental there, in Hz, where its pitch was followed; where it
  // was not (a breath, a noisy attack, silence), the harmonics are read at
  // the nearest pitch followed and this is empty.
  std::optional<double> frequency;
  // Entry h - 1: harmonic h's amplitude, in the samples' units (a sine of
  // amplitude a reads a). 0 for a partial at or above half the rate.
  std::vector<double> magnitude;
};

// What an additive synthesiser's envelope needs of one harmonic. Levels
// are on the 0..127 scale of the whole note (127 for its strongest
// harmonic anywhere), but not rounded; times in seconds.
struct harmonic_envelope {
  bool heard = false;  // whether it stands out of the noise in any frame; nothing below is set otherwise
  // When it peaks, from the start of the recording: the end of its
  // fitted rise where there is one (a frame's window holds its peak a
  // little later than it is), else the loudest frame's centre; and the
  // loudest frame's level.
  double peak_time = 0.0;
  double peak_level = 0.0;
  // Its rise from 10% to 90% of the peak's amplitude, of a straight rise
  // fitted through the frames around it (attack_fit.hpp), so that the
  // frames' length does not lengthen it; empty where the note starts
  // above a few percent of the peak.
  std::optional<double> attack;
  // The level after the peak taken as up to three straight lines, each
  // left out where it does not help (by the Bayesian information
  // criterion): a decay, a held level, a release.
  double decay = 0.0;              // levels per second, the decay line's slope; 0 where there is none
  std::optional<double> sustain;   // the held level; empty where the level never holds
  std::optional<double> release;   // seconds the release line takes to fall 60 dB; empty where there is none
};

struct harmonic_envelopes {
  std::vector<envelope_frame> frames;
  double strongest = 0.0;  // the largest magnitude of any harmonic in any frame: 127 on the note's scale
  std::vector<harmonic_envelope> harmonics;  // entry h - 1: harmonic h
};

// Frames are at most this far apart, in seconds.
inline constexpr double envelope_hop = 0.005;
// And this many periods long: enough that each harmonic stands apart from
// its neighbours (a Hann window's spectrum is zero at every harmonic but
// its own), few enough to follow an attack of a few milliseconds.
inline constexpr int32_t periods_per_frame = 4;

// Harmonics 1..`harmonics` of the tone that `reading` read, frame by frame
// through samples first..last (both included; samples outside them count
// as silence), at `sample_rate`. The pitch is followed frame by frame out
// from the middle of the part the reading took its periods from, by the
// phase of the strongest of the three lowest harmonics; each frame is laid
// along the pitch as it moves within it. Each harmonic is read at its own
// partial's frequency where the reading measured one (the stretched
// partials of a string).
harmonic_envelopes follow_harmonics(const sample_source& samples, double sample_rate, int64_t first, int64_t last,
                                    const tone_reading& reading, int32_t harmonics);

// The level of `magnitude` on the scale whose 127 is `strongest`, not
// rounded: 8 levels for each doubling.
double envelope_level(double magnitude, double strongest);

// The same as the table rounds it (level_for_ratio): what the CSV, the
// JSON and the picture show of a frame. 0 where nothing was heard.
int envelope_table_level(double magnitude, double strongest);

}  // namespace partigen
