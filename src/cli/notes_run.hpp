#pragma once

#include "cli/command_line.hpp"
#include "cli/run_io.hpp"
#include "wav/wav_file.hpp"

namespace partigen {

// --notes: every note of the recording found, and each read as a tone of
// its own, with a line, a table and outputs of its own.
int analyse_notes(const wav_recording& recording, const file_bytes& file, const command_line& line, const run_io& io);

}  // namespace partigen
