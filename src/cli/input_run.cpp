#include "cli/exit_status.hpp"
#include "cli/file_clashes.hpp"
#include "cli/run_steps.hpp"
#include "cli/text_stream.hpp"
#include "output/run_summary.hpp"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace partigen {

namespace {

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

const run_failure out_of_memory{run_fault::out_of_memory, "out of memory\n"};

}  // namespace

int run_input(const command_line& line, const run_io& io) {
  // Memory can run out anywhere in a run; the run ends with its status,
  // and with --each the inputs after it still run.
  try {
    if (const run_result<> checked = check_outputs(line, io); !checked) return report(checked.error(), io);
    if (line.options.general_reader()) return run_general_reader(line, io);
    return run_classic(line, io);
  } catch (const std::bad_alloc&) {
    return report(out_of_memory, io);
  }
}

int run_and_summarise(const command_line& line, const run_io& io, const std::string& prefix,
                      const run_failure* refused) {
  try {
    run_summary summary;
    summary.input = line.input != nullptr ? line.input : "";
    text_stream caught;
    run_io inner = io;
    inner.summary = &summary;
    if (caught.get() != nullptr) inner.err = caught.get();
    summary.status = refused != nullptr ? report(*refused, inner) : run_input(line, inner);
    if (caught.get() != nullptr) summary.messages = lines_of(caught.take());
    if (line.options.json) print(json_line(summary), io.out);
    // The report first, then its messages, so that they stay together
    // where both streams go to one file.
    if (!summary.messages.empty()) std::fflush(io.out);
    for (const std::string& message : summary.messages) print(prefix + message + "\n", io.err);
    return summary.status;
  } catch (const std::bad_alloc&) {
    std::fflush(io.out);
    print(prefix + out_of_memory.message, io.err);
    return exit_status_for(out_of_memory);
  }
}

}  // namespace partigen
