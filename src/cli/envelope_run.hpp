#pragma once
// --envelopes: each harmonic of a reading followed through its note, kept
// for the JSON report and written as comma-separated values.

#include "analysis/envelopes.hpp"
#include "analysis/tone.hpp"
#include "cli/command_line.hpp"
#include "cli/run_io.hpp"
#include "output/envelope_table.hpp"
#include "wav/wav_file.hpp"

#include <cstdint>
#include <span>

namespace partigen {

// The harmonics of the table (-t) of `reading`, frame by frame through
// samples first..last of the recording; kept in the summary where one is.
harmonic_envelopes follow_reading(const tone_reading& reading, const wav_recording& recording, int64_t first,
                                  int64_t last, const command_line& line, const run_io& io);

// Whether the command line asks for the envelopes: as values, as a
// picture, or both.
bool envelopes_wanted(const command_line& line);

// Writes the envelopes of the notes to the file --envelopes names and
// draws them into the one --envelope-plot names. Returns the status.
int write_envelopes(std::span<const numbered_envelopes> notes, const wav_recording& recording,
                    const command_line& line, const run_io& io);

}  // namespace partigen
