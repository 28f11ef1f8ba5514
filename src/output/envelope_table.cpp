/*
 * Writes the envelope frames as CSV. The header holds note, time and frequency, then one column
 * per harmonic. Each frame of each note follows as one row, in the order given. write_envelope_csv
 * hands the finished text to write_replacing together with its byte count.
 */
#include "output/envelope_table.hpp"

#include "output/replacing_file.hpp"

#include <cstdio>

namespace partigen {

std::string envelope_csv(std::span<const numbered_envelopes> notes, double sample_rate, int32_t harmonics) {
  std::string text = "note,time,frequency";
  for (int32_t h = 1; h <= harmonics; ++h) text += ",h" + std::to_string(h);
  text += '\n';
  char field[64];
  for (const numbered_envelopes& note : notes) {
    const harmonic_envelopes& envelopes = *note.envelopes;
    for (const envelope_frame& frame : envelopes.frames) {
      // Time in seconds from the start of the recording, with six decimals. Note 2 at centre 24000
      // and 48000 Hz begins "2,0.500000,".
      std::snprintf(field, sizeof field, "%d,%.6f,", note.note, static_cast<double>(frame.centre) / sample_rate);
      text += field;
      // A frame without a frequency leaves that field empty, so every row keeps the same number of
      // columns.
      if (frame.frequency) {
        std::snprintf(field, sizeof field, "%.4f", *frame.frequency);
        text += field;
      }
      for (int32_t h = 1; h <= harmonics; ++h) {
        const auto index = static_cast<std::size_t>(h - 1);
        // Harmonics past the frame's magnitudes are written at the level of magnitude 0, which
        // keeps the row as wide as the header.
        const double magnitude = index < frame.magnitude.size() ? frame.magnitude[index] : 0.0;
        text += ',' + std::to_string(envelope_table_level(magnitude, envelopes.strongest));
      }
      text += '\n';
    }
  }
  return text;
}

write_result write_envelope_csv(const std::string& text, const std::string& path) {
  // The write succeeds only when fwrite takes every byte of the text.
  return write_replacing(
      path, [&](std::FILE* file) { return std::fwrite(text.data(), 1, text.size(), file) == text.size(); },
      static_cast<off_t>(text.size()));
}

}  // namespace partigen
