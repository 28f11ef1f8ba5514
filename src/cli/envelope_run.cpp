/*
 * Follows each harmonic of a tone reading through a span of samples and writes the result to the
 * paths the command line names, as a table, a picture or both. follow_reading computes the
 * envelopes and copies them into the run summary when there is one. write_envelopes takes the
 * envelopes of numbered notes and writes each requested file, listing every written path in the
 * summary. A failed write is reported but does not stop the other one, and the status returned is
 * that of the last failure, or success.
 */
#include "cli/envelope_run.hpp"

#include "cli/exit_status.hpp"
#include "cli/output_messages.hpp"
#include "cli/run_steps.hpp"
#include "output/envelope_plot.hpp"
#include "output/run_summary.hpp"
#include "output/svg_plot.hpp"

#include <cerrno>

namespace partigen {

harmonic_envelopes follow_reading(const tone_reading& reading, const wav_recording& recording, int64_t first,
                                  int64_t last, const command_line& line, const run_io& io) {
  const auto rate = static_cast<double>(recording.sample_rate);
  harmonic_envelopes envelopes = follow_harmonics(recording.samples, rate, first, last, reading, line.options.trunc);
  if (io.summary != nullptr) {
    // The summary gets its own copy with the rate, and the envelopes are still returned to the
    // caller.
    io.summary->envelopes = envelopes;
    io.summary->envelope_rate = rate;
  }
  return envelopes;
}

bool envelopes_wanted(const command_line& line) {
  return !line.options.envelopes_path.empty() || !line.options.envelope_plot_path.empty();
}

int write_envelopes(std::span<const numbered_envelopes> notes, const wav_recording& recording,
                    const command_line& line, const run_io& io) {
  const auto rate = static_cast<double>(recording.sample_rate);
  int status = exit_status::success;
  // errno is read when the failure is reported. status is overwritten each time, so if both files
  // fail, the second failure's status is returned.
  const auto written = [&](const write_result& result, const std::string& path, const char* role, const char* option) {
    if (!result) {
      status = report({run_fault::output_failed, unwritten_text(result.error().message, role, path, option, errno, true)},
                      io);
    } else if (io.summary != nullptr) {
      io.summary->files.push_back(path);
    }
  };
  if (const std::string& path = line.options.envelopes_path; !path.empty()) {
    written(write_envelope_csv(envelope_csv(notes, rate, line.options.trunc), path), path, "the envelopes",
            "--envelopes");
  }
  if (const std::string& path = line.options.envelope_plot_path; !path.empty()) {
    const std::string title = std::string(line.input) + ": each harmonic's level over time";
    written(write_svg(render_envelope_svg(notes, rate, line.options.trunc, title), path), path,
            "the envelopes' picture", "--envelope-plot");
  }
  return status;
}

}  // namespace partigen
