#include "cli/exit_status.hpp"
#include "cli/file_clashes.hpp"
#include "cli/output_names.hpp"
#include "cli/run_steps.hpp"
#include "cli/text_stream.hpp"
#include "common/buffered_file.hpp"
#include "wav/sound_file.hpp"

#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

namespace partigen {

namespace {

// One input of --each: its own command line and what goes before its report.
struct each_input {
  command_line line;
  std::string header;  // "file: NAME" before the table; nothing with --json
  std::string prefix;  // before each of its messages
  uint64_t bytes = 0;  // the file's size when it was listed; 0 when unknown
  std::optional<run_failure> refused;  // its outputs would land on another run's files
};

// An output of one input of --each: {name} stands for the input's file
// name without its folder and extension.
std::string each_output_path(const std::string& pattern, const char* input) {
  const std::string name = std::filesystem::path(input).stem().string();
  return filled(pattern, name_placeholder, name);
}

std::vector<each_input> inputs_of(const command_line& line) {
  std::vector<each_input> inputs;
  for (const char* input : line.each) {
    each_input one{line, "", std::string(input) + ": ", 0, std::nullopt};
    one.line.each.clear();
    one.line.input = input;
    one.line.options.out_path =
        each_output_path(line.options.out_path.empty() ? default_out_path(line) : line.options.out_path, input);
    if (!line.options.plot_path.empty()) one.line.options.plot_path = each_output_path(line.options.plot_path, input);
    if (!line.options.envelopes_path.empty())
      one.line.options.envelopes_path = each_output_path(line.options.envelopes_path, input);
    if (!line.options.envelope_plot_path.empty())
      one.line.options.envelope_plot_path = each_output_path(line.options.envelope_plot_path, input);
    if (!line.options.json) one.header = std::string("file: ") + input + "\n";
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(input, error);
    if (!error) one.bytes = size;
    inputs.push_back(std::move(one));
  }
  return inputs;
}

// Whether the run of `input` will be refused before it forms its outputs:
// it cannot be opened, or it is no recording of a format the program
// reads. Such an input writes nothing, so it claims no output's name.
bool refused_before_outputs(const char* input) {
  struct stat info {};
  // A FIFO or a device is read once, by its run.
  if (stat(input, &info) != 0) return true;
  if (!S_ISREG(info.st_mode)) return S_ISDIR(info.st_mode);
  const buffered_file file = open_buffered(input, "rb");
  if (!file) return true;
  // Enough for any kind's signature; an MP3's tags may run past it, and
  // tags alone say MP3.
  std::array<uint8_t, 4096> head{};
  const std::size_t got = std::fread(head.data(), 1, head.size(), file.get());
  return !sound_kind_read(identify_sound(std::span<const uint8_t>(head.data(), got)));
}

// Refuses every input whose outputs would land on an input of the run, or
// on a file that an input before it writes: the later one is refused,
// nothing is overwritten, and the rest still run. An input that will be
// refused before it forms its outputs claims none. An input's clashes with
// its own files are its run's to find. Returns whether the runs that are
// left may go side by side: not when an output is written through (a
// FIFO, a device), where outputs of several runs would interleave.
bool refuse_clashing_outputs(std::vector<each_input>& inputs, const run_io& io) {
  std::map<std::string, const char*> input_keys;
  for (const each_input& input : inputs) input_keys.emplace(input_key(input.line.input), input.line.input);
  // Who writes what: the input, and the role of the output to it.
  std::map<std::string, std::pair<const char*, std::string>> written;
  bool side_by_side = true;
  for (each_input& input : inputs) {
    if (refused_before_outputs(input.line.input)) continue;
    std::vector<std::pair<std::string, std::string>> claimed;
    for (const output_file& output : outputs_of(input.line, io)) {
      const std::string key = output_key(output);
      if (key.empty()) {
        side_by_side = false;
        continue;
      }
      const auto read = input_keys.find(key);
      const auto other = written.find(key);
      std::string other_file;
      if (read != input_keys.end() && std::string_view(read->second) != input.line.input) {
        other_file = std::string("the input ") + read->second;
      } else if (other != written.end()) {
        other_file = other->second.second + " of " + other->second.first;
      }
      if (!other_file.empty()) {
        input.refused = output_clash(output, other_file);
        break;
      }
      claimed.emplace_back(key, output.role);
    }
    if (input.refused) continue;
    for (auto& [key, role] : claimed) written.emplace(key, std::make_pair(input.line.input, role));
  }
  return side_by_side;
}

int run_one_after_another(const std::vector<each_input>& inputs, const run_io& io) {
  int worst = exit_status::success;
  for (const each_input& input : inputs) {
    if (!input.header.empty()) print(input.header, io.out);
    worst = std::max(worst, run_and_summarise(input.line, io, input.prefix, input.refused ? &*input.refused : nullptr));
  }
  return worst;
}

// What one run printed, kept until the runs before it are reported.
struct each_report {
  std::string out;
  std::string err;
  int status = exit_status::success;
  bool done = false;
};

each_report run_to_text(const each_input& input, const run_io& io) {
  text_stream out;
  text_stream err;
  each_report report;
  if (out.get() == nullptr || err.get() == nullptr) {
    report.err = input.prefix + "out of memory\n";
    report.status = exit_status::output_failed;
    return report;
  }
  run_io inner = io;
  inner.out = out.get();
  inner.err = err.get();
  print(input.header, inner.out);
  report.status = run_and_summarise(input.line, inner, input.prefix, input.refused ? &*input.refused : nullptr);
  report.out = out.take();
  report.err = err.take();
  return report;
}

// Input bytes that may be in analysis at once: a run holds its whole input
// (mapped, or read where it cannot be mapped), so many long recordings side
// by side could need far more memory than one after another. An input
// larger than this runs while no other does.
constexpr uint64_t bytes_side_by_side = uint64_t{256} << 20;

// Runs `jobs` inputs at a time, on this thread and jobs - 1 more. Whichever
// thread finds the next report in order complete prints it, so the reports
// come out in the order given. No input starts further than `ahead` past
// the last one printed, nor while the inputs in analysis and it would
// exceed bytes_side_by_side, so memory stays bounded however many inputs
// there are.
int run_side_by_side(const std::vector<each_input>& inputs, int32_t jobs, const run_io& io) {
  const std::size_t ahead = 4 * static_cast<std::size_t>(jobs);
  std::vector<each_report> reports(inputs.size());
  std::mutex lock;
  std::condition_variable changed;
  std::size_t next = 0;
  std::size_t printed = 0;
  int32_t busy = 0;
  uint64_t busy_bytes = 0;
  int worst = exit_status::success;

  const auto work = [&] {
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
      while (printed < reports.size() && reports[printed].done) {
        const each_report& report = reports[printed];
        print(report.out, io.out);
        // Its messages after its report, where both streams go to one file.
        if (!report.err.empty()) std::fflush(io.out);
        print(report.err, io.err);
        worst = std::max(worst, report.status);
        reports[printed++] = each_report{"", "", exit_status::success, true};
      }
      if (next >= inputs.size()) return;
      const uint64_t bytes = inputs[next].bytes;
      const bool room = next < printed + ahead && (busy == 0 || busy_bytes + bytes <= bytes_side_by_side);
      if (!room) {
        changed.wait(held);
        continue;
      }
      const std::size_t index = next++;
      ++busy;
      busy_bytes += bytes;
      held.unlock();
      each_report report = run_to_text(inputs[index], io);
      report.done = true;
      held.lock();
      --busy;
      busy_bytes -= bytes;
      reports[index] = std::move(report);
      changed.notify_all();
    }
  };
  std::vector<std::thread> helpers;
  try {
    for (int32_t t = 1; t < jobs; ++t) helpers.emplace_back(work);
  } catch (const std::system_error&) {
    // No more threads to be had (a process limit, or no memory for their
    // stacks): those that started, and this one, do all the work.
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  return worst;
}

// The processors this process may run on (taskset and cpusets narrow
// them), or all the machine has when that cannot be told.
int32_t processors_for_this_process() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return std::max(1, CPU_COUNT(&allowed));
  return static_cast<int32_t>(std::max(1U, std::thread::hardware_concurrency()));
}

}  // namespace

int run_each(const command_line& line, const run_io& io) {
  std::vector<each_input> inputs = inputs_of(line);
  const bool side_by_side = refuse_clashing_outputs(inputs, io);
  int32_t jobs = line.options.jobs;
  if (jobs == 0) jobs = processors_for_this_process();
  jobs = static_cast<int32_t>(std::min<std::size_t>(static_cast<std::size_t>(jobs), inputs.size()));
  if (jobs <= 1 || !side_by_side) return run_one_after_another(inputs, io);
  return run_side_by_side(inputs, jobs, io);
}

}  // namespace partigen
