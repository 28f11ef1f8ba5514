/*
 * Holds the steps that every run shares: opening the input, building and printing messages so that
 * standard error stays in order after standard output, and writing the outputs.
 * analyse_stretch_points ends a stretch run: it records the stretch in the summary, samples the
 * stretch for the picture and passes the analysed spectrum to write_outputs. write_outputs prints
 * the harmonic table, then writes the resynthesis, patches the ka1 file and draws the picture,
 * reporting each failure as it happens and going on to the next output. Each step that finds
 * io.summary set fills its own part of that one shared record.
 */
#include "cli/run_steps.hpp"

#include "analysis/harmonic_fit.hpp"
#include "cli/exit_status.hpp"
#include "cli/output_messages.hpp"
#include "output/ka1_file.hpp"
#include "output/ka1_patch.hpp"
#include "output/run_summary.hpp"
#include "output/svg_plot.hpp"
#include "output/text_report.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace partigen {

input_file open_input(const char* name) {
  // An unnamed input gives an empty input_file, the same result as a failed open.
  if (name == nullptr) return nullptr;
  input_file file = open_buffered(name, "rb");
  // A directory opens for reading on Linux but holds no bytes to read.
  struct stat info {};
  // Resetting a directory that opened leaves the caller with an empty file, as if the open had
  // failed.
  if (file && fstat(fileno(file.get()), &info) == 0 && S_ISDIR(info.st_mode)) file.reset();
  return file;
}

bool long_options_given(const command_line& line) {
  const run_options& options = line.options;
  // Any one of these is enough; without any of them, messages keep the classic fixed texts.
  return options.general_reader() || options.json || !options.out_path.empty() || !options.plot_path.empty() ||
         !line.each.empty();
}

std::string open_failure_text(const char* name, int error) {
  if (name == nullptr) return "could not open input file: none was named\n";
  struct stat info {};
  // A directory may have opened without setting errno, so EISDIR stands in as the reason the
  // message gives.
  if (stat(name, &info) == 0 && S_ISDIR(info.st_mode)) error = EISDIR;
  // With no system reason the message names only the file.
  if (error == 0) return "could not open " + std::string(name) + "\n";
  // --each opens its inputs side by side: strerror's buffer is shared.
  char buffer[256];
  // The result of strerror_r is used as the text, and it may point into buffer, so buffer must
  // live until the concatenation is done.
  return "could not open " + std::string(name) + ": " + strerror_r(error, buffer, sizeof buffer) + "\n";
}

// Writes the text as given and adds no newline.
void print(const std::string& text, std::FILE* stream) { std::fwrite(text.data(), 1, text.size(), stream); }

void print_message(const std::string& text, const run_io& io) {
  // Flushing the output first puts anything already printed there ahead of the message.
  std::fflush(io.out);
  print(text, io.err);
}

int report(const run_failure& f, const run_io& io) {
  print_message(f.message, io);
  return exit_status_for(f);
}

std::vector<double> picture_of_period(const std::function<double(int64_t)>& sample_at, int64_t count) {
  // The step is count / picture_samples rounded up: a count of 5000 gives step 3 and 1667 values,
  // a count of up to 2000 gives step 1 and every sample, and a count of 0 gives none.
  const int64_t step = (count + picture_samples - 1) / picture_samples;
  std::vector<double> values;
  for (int64_t i = 0; i < count; i += step) values.push_back(sample_at(i));
  return values;
}

namespace {

// The picture: the levels of the table, and the period as analysed beside
// its harmonics as measured.
write_result draw_picture(const spectrum& harmonics, const std::vector<int>& levels, const period_picture& picture,
                          const std::string& path) {
  std::vector<double> magnitudes;
  // One measured magnitude for each harmonic that has a level in the table, starting at harmonic
  // 1.
  for (std::size_t h = 1; h <= levels.size(); ++h) magnitudes.push_back(harmonics.harmonic(static_cast<int64_t>(h)));
  fitted_period fit = fit_harmonics(picture.input, magnitudes);
  const plot_data plot{
      .title = picture.title, .levels = levels, .input = std::move(fit.input), .harmonics = std::move(fit.harmonics)};
  return write_svg(render_svg(plot), path);
}

}  // namespace

int write_outputs(const spectrum& harmonics, const command_line& line, const resynthesis_layout& layout,
                  const period_picture& picture, const run_io& io) {
  const run_options& options = line.options;
  const std::vector<int> levels = harmonic_levels(harmonics, options.trunc);
  // With --json the table is not printed; the summary below holds the same numbers.
  if (!options.json) print(harmonic_table(levels, options.trunc), io.out);
  if (io.summary != nullptr) {
    io.summary->peak = harmonics.peak;
    for (int32_t h = 1; h <= options.trunc; ++h) {
      // The ratio is left empty here; write_tone fills it in after the outputs are written.
      io.summary->harmonics.push_back(
          {h, harmonics.harmonic(h), levels[static_cast<std::size_t>(h - 1)], std::nullopt});
    }
  }
  const auto written_file = [&](const std::string& path) {
    if (io.summary != nullptr) io.summary->files.push_back(path);
  };
  // --out takes precedence over the run's own wave path.
  const std::string& wave_path = options.out_path.empty() ? io.wave_path : options.out_path;
  const bool detailed = long_options_given(line);
  // An output may go where standard output goes (/dev/stdout): the table
  // comes first there, as it was printed first.
  std::fflush(io.out);
  int status = exit_status::success;
  // Each failure is printed at once, and the run's status becomes that of the last failure
  // reported.
  const auto failed = [&](const std::string& text) { status = report({run_fault::output_failed, text}, io); };
  if (const write_result written = write_resynthesis(harmonics, options.trunc, layout, wave_path); !written) {
    // errno is read straight after the failed write, before any later call can change it.
    failed(unwritten_text(written.error().message, "the resynthesis", wave_path, "--out", errno, detailed));
  } else {
    written_file(wave_path);
  }
  // With --ka1-notes the ka1 file is only copied, each note's copy apart.
  if (!line.ka1_file.empty() && options.ka1_notes_path.empty()) {
    result<ka1_file, ka1_unopened> file = open_ka1_file(line.ka1_file);
    if (!file) {
      failed(ka1_unopened_text(line.ka1_file, file.error(), detailed));
    } else {
      // This prints a notice and nothing more: the patch goes ahead and the status is unchanged.
      if (options.trunc > ka1::level_slots) {
        print_message("only the first 64 harmonics will be written to the ka1 file\n", io);
      }
      // The patch goes ahead even when the checksum does not match; only runs with long options
      // print the warning.
      if (detailed && !ka1_checksum_matches(*file)) print_message(ka1_checksum_warning(line.ka1_file), io);
      if (const write_result patched = patch_ka1_file(std::move(*file), levels); !patched) {
        failed(ka1_unwritten_text(line.ka1_file, errno, detailed));
      } else {
        written_file(line.ka1_file);
      }
    }
  }
  if (!options.plot_path.empty()) {
    if (const write_result drawn = draw_picture(harmonics, levels, picture, options.plot_path); !drawn) {
      failed(unwritten_text(drawn.error().message, "the picture", options.plot_path, "--plot", errno, detailed));
    } else {
      written_file(options.plot_path);
    }
  }
  // Success only when every output that was asked for was written.
  return status;
}

int analyse_stretch_points(const analysis_points& points, int64_t first, int32_t count,
                           const std::function<double(int64_t)>& sample_at, const command_line& line, const run_io& io) {
  const run_options& options = line.options;
  if (io.summary != nullptr) {
    // The stretch is recorded by its first and last sample, both inclusive: first 100 and count 50
    // give last 149.
    io.summary->first = static_cast<double>(first);
    io.summary->last = static_cast<double>(first + count - 1);
    io.summary->quant = options.quant;
    io.summary->points = points.count;
  }
  if (options.verbose) print(point_listing(points), io.out);
  period_picture picture;
  if (!options.plot_path.empty()) {
    picture.title = std::string(line.input) + ": samples " + std::to_string(first) + " to " +
                    std::to_string(first + count - 1) + " as one period";
    picture.input = picture_of_period([&](int64_t i) { return sample_at(first + i); }, count);
  }
  // Only the sample count of the layout is set here; its other fields keep their defaults.
  return write_outputs(analyse_points(points), line, {.count = count}, picture, io);
}

}  // namespace partigen
