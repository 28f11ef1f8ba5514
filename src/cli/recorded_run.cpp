/*
 * Runs one input with its standard error caught in memory, keeps those messages in a run summary,
 * then passes them on with a prefix and, with --json, prints the summary.
 */
#include "cli/run_steps.hpp"
#include "output/run_summary.hpp"

#include <algorithm>
#include <cstdlib>

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    // The last line may lack a newline; a closing newline leaves no empty line, and empty text
    // gives no lines.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

int run_input(const command_line& line, const run_io& io) {
  if (line.options.general_reader()) return run_recording(line, io);
  return run_classic(line, io);
}

int run_recorded(const command_line& line, const run_io& io, const std::string& prefix) {
  run_summary summary;
  summary.input = line.input != nullptr ? line.input : "";
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* caught = open_memstream(&text, &size);
  run_io inner = io;
  inner.summary = &summary;
  if (caught != nullptr) inner.err = caught;
  summary.status = run_input(line, inner);
  // Without a memory stream the messages went straight to io.err, and the summary keeps none of
  // them.
  if (caught != nullptr) {
    std::fclose(caught);
    summary.messages = lines_of(std::string(text, size));
    std::free(text);
    for (const std::string& message : summary.messages) print(prefix + message + "\n", io.err);
  }
  if (line.options.json) print(json_line(summary), io.out);
  return summary.status;
}
