/*
 * Decides, before a run writes anything, whether one of its outputs would land on its input, on
 * the ka1 file it copies, or on another of its outputs. If so, it refuses the run with one line
 * that names both files. Files are compared by key: device and inode when stat succeeds, otherwise
 * a normalised absolute path. outputs_of lists the files with their roles in a fixed order, and
 * output_key and input_key turn them into keys. check_outputs compares the keys in that order, so
 * the first clash found is the one reported.
 */
#include "cli/file_clashes.hpp"

#include "output/ka1_file.hpp"
#include "output/replacing_file.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace partigen {

namespace {

// Device and inode together match one file reached through hard links or differently spelled
// paths. The prefix keeps an inode key from ever equalling a path key.
std::string inode_key(const struct stat& info) {
  return "inode " + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

// Used when the file cannot be stat'ed. If absolute fails, the path is kept as given.
// weakly_canonical resolves links among the folders that exist. If that also fails, the lexically
// normalised path is used, so a/./b and a/b still match.
std::string path_key(const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) absolute = path;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
  return "path " + (error ? absolute.lexically_normal() : resolved).string();
}

// Whether the command line asks only for what the program has always
// done: no long option at all.
bool classic_command_line(const command_line& line) {
  const run_options& options = line.options;
  return !options.general_reader() && !options.json && options.out_path.empty() && options.plot_path.empty() &&
         options.jobs == 0 && line.each.empty();
}

}  // namespace

std::vector<output_file> outputs_of(const command_line& line, const run_io& io) {
  const run_options& options = line.options;
  std::vector<output_file> outputs;
  outputs.push_back({"the resynthesis", options.out_path.empty() ? io.wave_path : options.out_path});
  if (!options.plot_path.empty()) outputs.push_back({"the picture", options.plot_path});
  if (!options.envelopes_path.empty()) outputs.push_back({"the envelopes", options.envelopes_path});
  if (!options.envelope_plot_path.empty()) outputs.push_back({"the envelopes' picture", options.envelope_plot_path});
  // Each note's copy of a ka1 file, which is itself only read.
  if (!options.ka1_notes_path.empty()) {
    outputs.push_back({"the note's ka1 file", options.ka1_notes_path});
  } else if (!line.ka1_file.empty()) {
    outputs.push_back({"the ka1 file", line.ka1_file, true});
  }
  return outputs;
}

run_failure output_clash(const output_file& output, const std::string& other) {
  return {run_fault::output_failed, output.role + " " + output.path + " is also " + other + ": nothing was written\n"};
}

std::string input_key(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links, so an input is keyed by the file a link leads to.
  if (stat(path.c_str(), &info) == 0) return inode_key(info);
  return path_key(path);
}

std::string output_key(const output_file& output) {
  // An empty key is never compared, so an output that is written through never clashes with
  // anything.
  if (written_through(output.path)) return {};
  if (output.patched_in_place) return input_key(output.path);
  struct stat info {};
  // lstat does not follow a final symbolic link, so a replaced output is keyed by the link itself.
  if (lstat(output.path.c_str(), &info) == 0) return inode_key(info);
  return path_key(output.path);
}

run_result<> check_outputs(const command_line& line, const run_io& io) {
  if (!line.ka1_file.empty()) {
    if (const std::optional<std::string> what = foreign_file_at(line.ka1_file)) {
      return run_failure{run_fault::output_failed,
                         "the ka1 file " + line.ka1_file + " is " + *what + ", not a ka1 file: nothing was written\n"};
    }
  }
  const std::vector<output_file> outputs = outputs_of(line, io);
  const std::string read = line.input != nullptr ? input_key(line.input) : std::string();
  if (classic_command_line(line)) {
    // The input is a file that exists: one that does not is reported as
    // it always was.
    struct stat info {};
    // The classic run checks only the resynthesis against the input, and only when the input
    // exists.
    const bool exists = line.input != nullptr && stat(line.input, &info) == 0;
    if (exists && output_key(outputs.front()) == read) {
      return output_clash(outputs.front(), std::string("the input ") + line.input);
    }
    return {};
  }
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    keys.push_back(output_key(outputs[i]));
    // Each output is checked against the input, then against the ka1 file being copied, then
    // against every earlier output. For example, --plot equal to the output path is reported on
    // the picture, naming the resynthesis.
    if (keys[i].empty()) continue;  // written through: nothing is replaced
    if (keys[i] == read) return output_clash(outputs[i], std::string("the input ") + line.input);
    if (!line.options.ka1_notes_path.empty() && keys[i] == input_key(line.ka1_file))
      return output_clash(outputs[i], "the ka1 file " + line.ka1_file + " it copies");
    for (std::size_t earlier = 0; earlier < i; ++earlier) {
      if (keys[i] == keys[earlier]) return output_clash(outputs[i], outputs[earlier].role + " " + outputs[earlier].path);
    }
  }
  return {};
}

}  // namespace partigen
