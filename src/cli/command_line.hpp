#pragma once
// What a command line asks for, as the parser gives it to the runs.

#include <cstdint>
#include <string>
#include <vector>

namespace partigen {

// Where the period of the tone comes from: the stretch itself (the classic
// run), a search of the recording, or the user.
enum class period_source { stretch, search, given_period, given_frequency };

// What the command line asked for. The driver completes `end`; every later
// stage only reads it.
struct run_options {
  bool verbose = false;
  int32_t begin = 0;
  int32_t end = 0;     // 0: no end given, the driver computes one
  int32_t length = 0;  // read only when end is 0
  int32_t quant = 1;
  int32_t trunc = 64;

  // The long options.
  period_source period_from = period_source::stretch;
  double period = 0.0;     // with given_period: samples, above 0
  double frequency = 0.0;  // with given_frequency: Hz, above 0
  bool exact = false;      // the given period or frequency taken as it is, not as a hint
  bool any_wav = false;    // read the WAV files people have, not only the canonical header
  int32_t channel = 0;     // 1-based channel to analyse; 0 mixes them all
  bool json = false;       // one JSON object per input instead of the text
  std::string out_path;    // the resynthesis file; empty: the default
  std::string plot_path;   // the SVG picture of the run; empty: none
  int32_t jobs = 0;        // inputs of --each analysed at once; 0: one per processor
  bool notes = false;      // every note of the recording found and read on its own
  std::string envelopes_path;  // each harmonic frame by frame, as CSV; empty: none
  std::string envelope_plot_path;  // the envelopes drawn as SVG; empty: none
  std::string ka1_notes_path;  // with --notes: each note's levels in a copy of the ka1 file, here ({note})

  // Whether the recording is read by the general reader.
  bool general_reader() const { return any_wav || channel != 0 || notes || period_from != period_source::stretch; }
};

// What a command line asks for besides a run: an option that ends parsing
// before any error.
enum class screen { none, short_help, full_help, version };

// The parsed command line.
struct command_line {
  screen shown = screen::none;  // -h, --help or --version: show it instead of running
  run_options options;
  const char* input = nullptr;  // none when the options used up every argument
  std::string ka1_file;         // empty: no ka1 file is patched
  std::vector<const char*> each;  // with --each: every input named after it
};

}  // namespace partigen
