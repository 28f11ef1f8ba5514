/*
 * Gives the period as sample_rate / frequency, and names a note by rounding the semitones from A4,
 * counting them from C0 and splitting by 12.
 */
#include "analysis/note_name.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace partigen {

double period_from_frequency(double frequency, double sample_rate) { return sample_rate / frequency; }

note nearest_note(double frequency) {
  static constexpr std::string_view names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  const double semitones = 12.0 * std::log2(frequency / 440.0);  // from A4
  const double nearest = std::round(semitones);
  const auto from_c0 = static_cast<int64_t>(nearest) + 9 + 4 * 12;  // A4 is 57 semitones above C0
  // Floor division keeps index in 0..11 below C0: from_c0 = -1 gives octave -1 and index 11, B.
  const int64_t octave = from_c0 >= 0 ? from_c0 / 12 : -((-from_c0 + 11) / 12);
  const int64_t index = from_c0 - octave * 12;
  return {names[static_cast<std::size_t>(index)], static_cast<int>(octave), 100.0 * (semitones - nearest)};
}

}  // namespace partigen
