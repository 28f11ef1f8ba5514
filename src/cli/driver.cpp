#include "cli/driver.hpp"

#include "analysis/stretch_analysis.hpp"
#include "cli/exit_status.hpp"
#include "cli/options.hpp"
#include "cli/stretch.hpp"
#include "cli/usage.hpp"
#include "output/ka1_file.hpp"
#include "output/ka1_patch.hpp"
#include "output/resynthesis_file.hpp"
#include "output/text_report.hpp"
#include "wav/sample_dump.hpp"
#include "wav/sample_load.hpp"
#include "wav/wav_reader.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace {

struct file_closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using input_file = std::unique_ptr<std::FILE, file_closer>;

// A directory opens for reading on Linux but holds no bytes to read: it
// counts as an input that cannot be opened.
input_file open_input(const char* name) {
  if (name == nullptr) return nullptr;
  input_file file(std::fopen(name, "rb"));
  struct stat info {};
  if (file && fstat(fileno(file.get()), &info) == 0 && S_ISDIR(info.st_mode)) file.reset();
  return file;
}

void print(const std::string& text, std::FILE* stream) { std::fwrite(text.data(), 1, text.size(), stream); }

// Prints the failure's message and gives its exit status.
int report(const failure& f, const run_io& io) {
  print(f.message, io.err);
  return exit_status_for(f.kind);
}

// The dump of a long stretch goes out in pieces, so its text never has to
// be held whole.
void print_sample_dump(const sample_view& samples, const stretch& range, std::FILE* out) {
  constexpr int64_t lines_at_once = 4096;
  const int64_t last = std::min(range.end, samples.count() - 1);
  for (int64_t from = std::max<int64_t>(range.begin, 0); from <= last; from += lines_at_once) {
    print(sample_dump(samples, from, std::min(last, from + lines_at_once - 1)), out);
  }
}

// Analyses a checked stretch, prints the table and writes both files. An
// output that fails is reported and the other is still written.
int analyse_and_write(const sample_view& samples, const stretch& range, const command_line& line, const run_io& io) {
  const run_options& options = line.options;
  const auto count = static_cast<int32_t>(range.end - range.begin + 1);
  const analysis_points points = form_points(samples, range.begin, count, options.quant);
  if (options.verbose) print(point_listing(points), io.out);
  const spectrum harmonics = analyse_points(points);
  print(harmonic_table(harmonics, options.trunc), io.out);

  int status = exit_status::success;
  if (const result<> written = write_resynthesis(harmonics, options.trunc, {.count = count}, io.wave_path); !written) {
    status = report(written.error(), io);
  }
  if (line.ka1_file.empty()) return status;
  result<ka1_file> file = open_ka1_file(line.ka1_file);
  if (!file) return report(file.error(), io);
  if (options.trunc > ka1::level_slots) print("only the first 64 harmonics will be written to the ka1 file\n", io.err);
  if (const result<> patched = patch_ka1_file(std::move(*file), harmonics, options.trunc); !patched) {
    status = report(patched.error(), io);
  }
  return status;
}

// One run after the command line has been parsed: reads and checks the
// input, then analyses it. The first failure ends the run.
int run(const command_line& line, const run_io& io) {
  const run_options& options = line.options;
  input_file file = open_input(line.input);
  if (!file) return report({fault::input_not_opened, "could not open input file\n"}, io);

  const std::vector<uint8_t> head = read_header_bytes(file.get());
  if (const auto riff = read_riff_header(head); !riff) return report(riff.error(), io);
  const result<format_chunk> format = read_format_chunk(head);
  if (!format) return report(format.error(), io);
  if (options.verbose) print(format_listing(*format), io.out);
  const result<data_chunk_header> data = read_data_chunk_header(head);
  if (!data) return report(data.error(), io);
  if (options.verbose) print(data_chunk_listing(*data), io.out);
  if (const result<> supported = check_format(*format); !supported) return report(supported.error(), io);

  const stretch range = complete_stretch(options, data->data_size, format->block_align);
  const result<std::vector<uint8_t>> bytes = load_samples(file.get(), data->data_size);
  if (!bytes) return report(bytes.error(), io);
  file.reset();
  const sample_view samples{*bytes, format->bits_per_sample == 8};
  if (options.verbose) print_sample_dump(samples, range, io.out);
  if (const result<> checked = check_stretch(options, range, samples.count()); !checked) {
    return report(checked.error(), io);
  }
  return analyse_and_write(samples, range, line, io);
}

}  // namespace

int partigen_main(int argc, const char* const* argv, const run_io& io) {
  const result<command_line> line = parse_command_line(argc, argv);
  int status = exit_status::success;
  if (!line) {
    status = report(line.error(), io);
  } else if (line->help) {
    print(help_text(), io.err);
    status = exit_status::help_shown;
  } else {
    status = run(*line, io);
  }
  // A full disk or a broken pipe often shows only when the buffer is
  // flushed. An earlier failure keeps its own status.
  if (std::fflush(io.out) != 0 || std::ferror(io.out) != 0) {
    print("could not write standard output\n", io.err);
    if (status == exit_status::success) status = exit_status::output_failed;
  }
  return status;
}
