/*
 * Runs the classic path: opens the input, reads its header bytes and checks the RIFF header,
 * format chunk and data chunk in turn, loads the samples, then analyses the chosen stretch. Each
 * failure is passed to report and returned at once, so every later step can rely on the earlier
 * ones having succeeded. The verbose listings print as each chunk is read, before check_format.
 */
#include "analysis/stretch_analysis.hpp"
#include "cli/run_steps.hpp"
#include "cli/stretch.hpp"
#include "output/run_summary.hpp"
#include "output/text_report.hpp"
#include "wav/sample_dump.hpp"
#include "wav/sample_load.hpp"
#include "wav/wav_reader.hpp"

#include <algorithm>
#include <cerrno>

namespace partigen {

namespace {

// The dump of a long stretch goes out in pieces, so its text never has to
// be held whole.
void print_sample_dump(const sample_view& samples, const sample_range& range, std::FILE* out) {
  // A stretch of 10000 samples prints in three pieces: 4096, 4096 and 1808 lines.
  constexpr int64_t lines_at_once = 4096;
  // The end is clamped to the last sample because the dump runs before check_stretch.
  const int64_t last = std::min(range.end, samples.count() - 1);
  for (int64_t from = std::max<int64_t>(range.begin, 0); from <= last; from += lines_at_once) {
    print(sample_dump(samples, from, std::min(last, from + lines_at_once - 1)), out);
  }
}

}  // namespace

// Reads and checks the input, then analyses the stretch as one period. The
// first failure ends the run.
int run_classic(const command_line& line, const run_io& io) {
  const run_options& options = line.options;
  input_file file = open_input(line.input);
  if (!file) {
    // The classic message is fixed; with a long option it names the file
    // and the reason.
    const std::string text = long_options_given(line) ? open_failure_text(line.input, errno) : "could not open input file\n";
    return report({read_fault::input_not_opened, text}, io);
  }

  const std::vector<uint8_t> head = read_header_bytes(file.get());
  if (const auto riff = read_riff_header(head); !riff) return report(riff.error(), io);
  const read_result<format_chunk> format = read_format_chunk(head);
  if (!format) return report(format.error(), io);
  if (options.verbose) print(format_listing(*format), io.out);
  const read_result<data_chunk_header> data = read_data_chunk_header(head);
  if (!data) return report(data.error(), io);
  if (options.verbose) print(data_chunk_listing(*data), io.out);
  if (const read_result<> supported = check_format(*format); !supported) return report(supported.error(), io);

  const sample_range range = complete_stretch(options, data->data_size, format->block_align);
  const read_result<std::vector<uint8_t>> bytes = load_samples(file.get(), data->data_size);
  if (!bytes) return report(bytes.error(), io);
  // The input is closed here; only the loaded bytes are used after this point.
  file.reset();
  const sample_view samples{*bytes, format->bits_per_sample == 8};
  if (options.verbose) print_sample_dump(samples, range, io.out);
  if (const run_result<> checked = check_stretch(options, range, samples.count()); !checked) {
    return report(checked.error(), io);
  }

  // Both ends are included, so begin 0 and end 99 give 100 points, counted after check_stretch has
  // passed.
  const auto count = static_cast<int32_t>(range.end - range.begin + 1);
  const analysis_points points = form_points(samples, range.begin, count, options.quant);
  // Filled only when the caller supplied a summary.
  if (io.summary != nullptr) {
    io.summary->format = run_summary::format_summary{"canonical", std::to_string(format->bits_per_sample) + "-bit integer",
                                                     format->channels,
                                                     static_cast<uint32_t>(format->samples_per_sec), samples.count(), "wav", std::nullopt};
  }
  // The callback reads raw samples by absolute index, beside the points formed with options.quant.
  return analyse_stretch_points(
      points, range.begin, count, [&](int64_t i) { return static_cast<double>(samples.at(i)); }, line, io);
}

}  // namespace partigen
