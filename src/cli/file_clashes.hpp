#pragma once

#include "cli/command_line.hpp"
#include "cli/run_failure.hpp"
#include "cli/run_io.hpp"

#include <string>
#include <vector>

namespace partigen {

// What keeps a run from writing over its own files: an output may not be
// an input of the run, nor another of its outputs, and the ka1 file may
// not be a sound file. Checked before anything is read or written.

// A file a run writes, and what it is to the user.
struct output_file {
  std::string role;  // "the resynthesis", "the picture", "the ka1 file"
  std::string path;
  bool patched_in_place = false;  // the ka1 file: written through any link
};

// The files the run of `line` writes: the resynthesis, the picture when
// one is asked for, the ka1 file when one is named.
std::vector<output_file> outputs_of(const command_line& line, const run_io& io);

// The refusal of an output that lands on `other` ("the input a.wav",
// "the resynthesis of d1/x.wav"): status 10, one line that names both.
run_failure output_clash(const output_file& output, const std::string& other);

// A key that two paths share exactly when they name the same file: its
// device and inode when it exists, else its absolute path with every link
// among its folders resolved. An input is the file it leads to; a replaced
// output is the name itself, since replacing a symbolic link leaves what
// it points to untouched. Empty for an output that is written through (a
// device, a FIFO), where nothing is replaced.
std::string input_key(const std::string& path);
std::string output_key(const output_file& output);

// Fails (run_fault::output_failed, one line that names both files) when an
// output of the run is its input or another of its outputs, or when the
// ka1 file is recognisably no ka1 file (a sound file, an image, text...).
// The classic command line keeps what it always did but for those two
// that lose a file: its resynthesis replacing its input (a recording
// named out.wav), and a ka1 file that is something else.
run_result<> check_outputs(const command_line& line, const run_io& io);

}  // namespace partigen
