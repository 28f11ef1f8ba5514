#include "cli/driver.hpp"

#include "cli/exit_status.hpp"
#include "cli/options.hpp"
#include "cli/run_steps.hpp"
#include "cli/usage.hpp"
#include "output/run_summary.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

int run_one(const command_line& line, const run_io& io) {
  if (line.options.general_reader()) return run_recording(line, io);
  return run_classic(line, io);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Runs one input and keeps what it did: its messages are caught, kept in
// the summary and passed on to standard error, each line after `prefix`;
// with --json the summary goes to standard output as one line.
int run_recorded(const command_line& line, const run_io& io, const std::string& prefix) {
  run_summary summary;
  summary.input = line.input != nullptr ? line.input : "";
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* caught = open_memstream(&text, &size);
  run_io inner = io;
  inner.summary = &summary;
  if (caught != nullptr) inner.err = caught;
  summary.status = run_one(line, inner);
  if (caught != nullptr) {
    std::fclose(caught);
    summary.messages = lines_of(std::string(text, size));
    std::free(text);
    for (const std::string& message : summary.messages) print(prefix + message + "\n", io.err);
  }
  if (line.options.json) print(json_line(summary), io.out);
  return summary.status;
}

// The resynthesis of one input of --each: {name} stands for the input's
// file name without its folder and extension.
std::string each_wave_path(const std::string& pattern, const char* input) {
  const std::string name = std::filesystem::path(input).stem().string();
  std::string path = pattern;
  for (std::size_t at = path.find("{name}"); at != std::string::npos; at = path.find("{name}", at + name.size())) {
    path.replace(at, 6, name);
  }
  return path;
}

// Every input of --each with the same options, one after another. The
// status is the largest of theirs.
int run_each(const command_line& line, const run_io& io) {
  int worst = exit_status::success;
  for (const char* input : line.each) {
    command_line one = line;
    one.each.clear();
    one.input = input;
    one.options.out_path = each_wave_path(line.options.out_path.empty() ? "{name}.out.wav" : line.options.out_path,
                                          input);
    if (!line.options.json) print(std::string("file: ") + input + "\n", io.out);
    worst = std::max(worst, run_recorded(one, io, std::string(input) + ": "));
  }
  return worst;
}

}  // namespace

int partigen_main(int argc, const char* const* argv, const run_io& io) {
  const result<command_line> line = parse_command_line(argc, argv);
  int status = exit_status::success;
  if (!line) {
    status = report(line.error(), io);
  } else if (line->shown == screen::short_help) {
    print(help_text(), io.err);
    status = exit_status::help_shown;
  } else if (line->shown == screen::full_help) {
    print(full_help_text(), io.out);
  } else if (line->shown == screen::version) {
    print(version_text(), io.out);
  } else if (!line->each.empty()) {
    status = run_each(*line, io);
  } else if (line->options.json) {
    status = run_recorded(*line, io, "");
  } else {
    status = run_one(*line, io);
  }
  // A full disk or a broken pipe often shows only when the buffer is
  // flushed. An earlier failure keeps its own status.
  if (std::fflush(io.out) != 0 || std::ferror(io.out) != 0) {
    print("could not write standard output\n", io.err);
    if (status == exit_status::success) status = exit_status::output_failed;
  }
  return status;
}
