#pragma once

// Each harmonic's level frame by frame, as comma-separated values that a
// spreadsheet or a synthesiser's import reads.

#include "analysis/envelopes.hpp"
#include "output/write_failure.hpp"

#include <cstdint>
#include <span>
#include <string>

namespace partigen {

// The envelopes of one note, numbered from 1.
struct numbered_envelopes {
  int32_t note = 1;
  const harmonic_envelopes* envelopes = nullptr;
};

// A header "note,time,frequency,h1,...,hN" (N = `harmonics`), then one row
// per frame of each note: its number, the time of the frame's centre in
// seconds from the start of the recording, the fundamental in Hz (empty
// where the pitch was not followed), and each harmonic's level 0..127 on
// the note's scale (127 for its strongest harmonic anywhere in it).
std::string envelope_csv(std::span<const numbered_envelopes> notes, double sample_rate, int32_t harmonics);

// Writes `text` to `path`, replacing it only once whole.
write_result write_envelope_csv(const std::string& text, const std::string& path);

}  // namespace partigen
