#pragma once

// The picture of the envelopes: each harmonic's level over time, through
// every note read, the notes marked.

#include "output/envelope_table.hpp"
#include "output/write_failure.hpp"

#include <cstdint>
#include <span>
#include <string>

namespace partigen {

// Harmonics drawn at most: more lines than this are a tangle no one reads.
inline constexpr int32_t most_drawn_envelopes = 16;

// A standalone SVG 1.1 document: the title; one line per harmonic
// (1..min(harmonics, most_drawn_envelopes), dark for the lowest, light for
// the highest) of its level on each note's own scale against the time in
// seconds from the start of the recording, broken between notes; each
// note's start marked by a dashed line and its number; a level axis
// 0..127 and a time axis with units; a legend of the harmonics' colours.
// Numbers are written the same whatever the locale.
std::string render_envelope_svg(std::span<const numbered_envelopes> notes, double sample_rate, int32_t harmonics,
                                const std::string& title);

}  // namespace partigen
