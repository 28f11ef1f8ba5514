#pragma once
// What a reading of a tone says: the messages of one not read, its line of
// fields, and its outputs. --auto and --notes both report with them.

#include "analysis/tone.hpp"
#include "cli/command_line.hpp"
#include "cli/run_failure.hpp"
#include "cli/run_io.hpp"
#include "cli/stretch.hpp"
#include "wav/wav_file.hpp"

#include <string>

namespace partigen {

// Another process cut the file short while it was read.
run_failure input_shrank();

// The region of the recording that -b, -e and -l give, once the options
// of a reading are known to suit the recording.
run_result<sample_range> tone_region(const wav_recording& recording, const command_line& line);

std::string region_text(const sample_range& region);

// Why a tone in `region` was not read, worded.
run_failure tone_not_read(const tone_failure& why, const sample_range& region, double sample_rate);

// The reading's line, `head` first ("tone: "), then its fields; where
// `frequency_first` the head already gave the frequency. `tail` (from a
// blank) ends it.
std::string tone_line(const tone_reading& reading, double sample_rate, const std::string& head,
                      bool frequency_first, const std::string& tail = "");

// Records the reading in the summary (when one is kept), prints `line_text`
// and, with -v, the points, then the table and the outputs of the reading.
// Returns the status.
int write_tone(const tone_reading& reading, const wav_recording& recording, bool shrank, const std::string& line_text,
               const command_line& line, const run_io& io);

}  // namespace partigen
