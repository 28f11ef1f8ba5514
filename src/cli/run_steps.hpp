#pragma once

#include "analysis/spectrum.hpp"
#include "analysis/stretch_analysis.hpp"
#include "cli/command_line.hpp"
#include "cli/run_failure.hpp"
#include "cli/run_io.hpp"
#include "common/buffered_file.hpp"
#include "output/resynthesis_file.hpp"

#include <cstdio>
#include <functional>
#include <vector>
#include <memory>
#include <string>

namespace partigen {

// The steps that every kind of run shares.

using input_file = buffered_file;

// The input opened for reading, or nothing when it is not named or cannot
// be opened; a directory counts as an input that cannot be opened.
input_file open_input(const char* name);

// Whether the command line holds a long option: its messages may then say
// more than the classic ones, whose text is fixed.
bool long_options_given(const command_line& line);

// The message for an input that could not be opened, naming it and the
// system's reason (`error` as errno was right after the attempt).
std::string open_failure_text(const char* name, int error);

// Writes `text` whole to `stream`; a failure shows in the stream's error flag.
void print(const std::string& text, std::FILE* stream);

// Prints a message on the run's standard error, after what the run has
// printed on its standard output, so that the two stay in order where both
// go to one file.
void print_message(const std::string& text, const run_io& io);

// Prints the failure's message and gives its exit status.
int report(const run_failure& f, const run_io& io);

// What the picture of a run (--plot) shows of its input: a title and one
// period as it was analysed, at most picture_samples of it.
struct period_picture {
  std::string title;
  std::vector<double> input;
};
inline constexpr int64_t picture_samples = 2000;

// One period of `count` samples for the picture, every so many of them when
// there are more than picture_samples.
std::vector<double> picture_of_period(const std::function<double(int64_t)>& sample_at, int64_t count);

// Prints the harmonic table, writes out.wav, patches the ka1 file when one
// is named and draws the picture when asked. An output that fails is
// reported and the others are still written. Returns the run's status.
int write_outputs(const spectrum& harmonics, const command_line& line, const resynthesis_layout& layout,
                  const period_picture& picture, const run_io& io);

// The end of a run that takes the stretch as one period: records the
// stretch, lists the points when verbose, analyses them and writes the
// outputs.
int analyse_stretch_points(const analysis_points& points, int64_t first, int32_t count,
                           const std::function<double(int64_t)>& sample_at, const command_line& line, const run_io& io);

// A run that reads the canonical header: the one the program has always made.
int run_classic(const command_line& line, const run_io& io);

// A run that reads the WAV files people have, with the period of the
// stretch, a search for it or a given one.
int run_general_reader(const command_line& line, const run_io& io);

// The run the command line asks for on its one input, once its outputs
// are known not to clash with its input or with each other.
int run_input(const command_line& line, const run_io& io);

// Runs one input and keeps what it did: its messages are caught, kept in
// the summary and passed on to standard error, each line after `prefix`;
// with --json the summary goes to standard output as one line. A run that
// was `refused` before it started reports that failure instead.
int run_and_summarise(const command_line& line, const run_io& io, const std::string& prefix,
                      const run_failure* refused = nullptr);

// Every input of --each with the same options, several at once when the
// processor allows, but reported in the order given. The status is the
// largest of theirs.
int run_each(const command_line& line, const run_io& io);

}  // namespace partigen
