#pragma once
// Frequencies as periods and as the names of notes, for what the search
// found to be reported in.

#include <string_view>

namespace partigen {

// The period in samples of a tone of `frequency` Hz.
double period_from_frequency(double frequency, double sample_rate);

// The nearest equal-tempered note (A4 = 440 Hz, C4 the C below it) and how
// far the frequency lies from it: "A4 +3.2 cents" is {"A", 4, 3.2}.
struct note {
  std::string_view name;  // C, C#, D, D#, E, F, F#, G, G#, A, A#, B
  int octave = 0;
  double cents = 0.0;  // -50 .. +50
};

// For a frequency above 0 Hz.
note nearest_note(double frequency);

}  // namespace partigen
