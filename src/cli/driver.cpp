#include "cli/driver.hpp"

#include "cli/exit_status.hpp"
#include "cli/hints.hpp"
#include "cli/options.hpp"
#include "cli/run_steps.hpp"
#include "cli/usage.hpp"
#include "output/run_summary.hpp"

#include <new>

namespace partigen {

namespace {

int run_command_line(int argc, const char* const* argv, const run_io& io) {
  const result<command_line, command_line_error> line = parse_command_line(argc, argv);
  int status = exit_status::success;
  if (!line) {
    print_message(line.error().message, io);
    status = exit_status_for(line.error());
    if (hints_wanted(io)) print(usage_hints(argc, argv, line.error().usage), io.err);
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
    status = run_and_summarise(*line, io, "");
  } else {
    if (hints_wanted(io)) {
      // The hints are told what the run read.
      run_summary read;
      run_io told = io;
      told.summary = &read;
      read.status = status = run_input(*line, told);
      print_message(run_hints(argc, argv, *line, read), io);
    } else {
      status = run_input(*line, io);
    }
  }
  return status;
}

}  // namespace

int partigen_main(int argc, const char* const* argv, const run_io& io) {
  int status = exit_status::success;
  // Each run catches its own; this is for what lies around them (the
  // command line, the list of --each).
  try {
    status = run_command_line(argc, argv, io);
  } catch (const std::bad_alloc&) {
    print("out of memory\n", io.err);
    status = exit_status::out_of_memory;
  }
  // A full disk or a broken pipe often shows only when the buffer is
  // flushed. An earlier failure keeps its own status.
  if (std::fflush(io.out) != 0 || std::ferror(io.out) != 0) {
    print("could not write standard output\n", io.err);
    if (status == exit_status::success) status = exit_status::output_failed;
  }
  return status;
}

}  // namespace partigen
