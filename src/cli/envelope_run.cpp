#include "cli/envelope_run.hpp"

#include "cli/exit_status.hpp"
#include "cli/output_messages.hpp"
#include "cli/run_steps.hpp"
#include "output/run_summary.hpp"

#include <cerrno>

namespace partigen {

harmonic_envelopes follow_reading(const tone_reading& reading, const wav_recording& recording, int64_t first,
                                  int64_t last, const command_line& line, const run_io& io) {
  const auto rate = static_cast<double>(recording.sample_rate);
  harmonic_envelopes envelopes = follow_harmonics(recording.samples, rate, first, last, reading, line.options.trunc);
  if (io.summary != nullptr) {
    io.summary->envelopes = envelopes;
    io.summary->envelope_rate = rate;
  }
  return envelopes;
}

int write_envelopes(std::span<const numbered_envelopes> notes, const wav_recording& recording,
                    const command_line& line, const run_io& io) {
  const std::string& path = line.options.envelopes_path;
  const std::string text = envelope_csv(notes, static_cast<double>(recording.sample_rate), line.options.trunc);
  if (const write_result written = write_envelope_csv(text, path); !written) {
    return report({run_fault::output_failed,
                   unwritten_text(written.error().message, "the envelopes", path, "--envelopes", errno, true)},
                  io);
  }
  if (io.summary != nullptr) io.summary->files.push_back(path);
  return exit_status::success;
}

}  // namespace partigen
