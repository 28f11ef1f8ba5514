/*
 * Runs the general reader. It maps the input file, identifies and decodes it as a sound file,
 * records its format, then analyses it in one of three ways. With a stretch request, the chosen
 * sample range is taken as a single period. With notes, each note is read. Otherwise a tone region
 * is found and its whole periods are analysed, optionally followed by harmonic envelopes. Every
 * failure goes through report with the run_io streams and returns its exit status. The run
 * summary, when present, collects the format, the notes seen and the envelopes along the way.
 */
#include "analysis/note_name.hpp"
#include "analysis/notes_heard.hpp"
#include "analysis/period.hpp"
#include "analysis/stretch_analysis.hpp"
#include "analysis/tone.hpp"
#include "cli/envelope_run.hpp"
#include "cli/exit_status.hpp"
#include "cli/notes_run.hpp"
#include "cli/run_steps.hpp"
#include "cli/stretch.hpp"
#include "cli/tone_report.hpp"
#include "cli/unread_formats.hpp"
#include "output/run_summary.hpp"
#include "output/text_report.hpp"
#include "wav/recording_checks.hpp"
#include "wav/sound_file.hpp"
#include "wav/wav_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace partigen {

namespace {

std::string format_line(const wav_recording& recording) {
  // Other containers are described by their encoding name, with a bitrate only when it is nonzero.
  // WAV files are described by bit depth and sample type.
  if (recording.container != "wav") {
    std::string text = "format: " + recording.container + ", " + recording.encoding_name;
    if (recording.bitrate != 0) text += ", " + std::to_string(recording.bitrate) + " bit/s";
    return text + ", " + std::to_string(recording.channels) + " channels, " + std::to_string(recording.sample_rate) +
           " Hz, " + std::to_string(recording.frames) + " frames\n";
  }
  const char* type = recording.encoding.type == sample_type::integer ? "integer" : "float";
  // snprintf truncates at 160 bytes rather than overflowing the buffer.
  char line[160];
  std::snprintf(line, sizeof line, "format: %u-bit %s, %u channels, %u Hz, %zu frames\n", recording.encoding.bits,
                type, recording.channels, recording.sample_rate, recording.frames);
  return line;
}

// Lines "i: value" for samples begin .. end of the recording, those it has.
std::string sample_lines(const sample_source& samples, int64_t begin, int64_t end) {
  std::string text;
  char line[64];
  // Clamps the range to the recording. For example, begin -3 and end 2 on a 10-sample recording
  // print samples 0 to 2, and a range wholly outside prints nothing.
  const int64_t first = std::max<int64_t>(begin, 0);
  const int64_t last = std::min<int64_t>(end, samples.size() - 1);
  if (last < first) return text;
  const std::vector<double> values = samples.values(first, last - first + 1);
  for (int64_t i = first; i <= last; ++i) {
    std::snprintf(line, sizeof line, "%3lld: %.17g\n", static_cast<long long>(i),
                  values[static_cast<std::size_t>(i - first)]);
    text += line;
  }
  return text;
}

// The stretch taken as one period, as the classic run does, from the
// decoded samples.
int analyse_stretch_as_period(const wav_recording& recording, const file_bytes& file, const command_line& line,
                              const run_io& io) {
  const run_options& options = line.options;
  const auto frames = static_cast<int64_t>(recording.frames);
  const sample_range range = complete_stretch(options, frames, max_points);
  if (options.verbose) {
    // Prints in blocks of 4096 lines, so a long stretch is never built into one string. For
    // example, samples 0..9999 print as 0..4095, 4096..8191 and 8192..9999. This happens before
    // the stretch is checked, so the samples appear even when it is refused.
    constexpr int64_t lines_at_once = 4096;
    for (int64_t from = std::max<int64_t>(range.begin, 0); from <= std::min(range.end, frames - 1);
         from += lines_at_once) {
      print(sample_lines(recording.samples, from, std::min(range.end, from + lines_at_once - 1)), io.out);
    }
  }
  if (const run_result<> checked = check_stretch(options, range, frames); !checked) return report(checked.error(), io);
  // With a large -q the stretch can hold more samples than the resynthesis,
  // one sample for each of them, can: its data size is a 32-bit count of
  // bytes.
  const int64_t count = range.end - range.begin + 1;
  // (UINT32_MAX - 36) / 2 is 2147483629 samples.
  constexpr int64_t most_resynthesised = (int64_t{UINT32_MAX} - 36) / 2;
  if (count > most_resynthesised) {
    return report(
        {run_fault::bad_stretch, "stretch of " + std::to_string(count) + " samples is longer than out.wav can hold (" +
                                     std::to_string(most_resynthesised) + " samples)\n"},
        io);
  }
  const sample_source& samples = recording.samples;
  const analysis_points points = form_points(samples, range.begin, count, options.quant);
  // The analysis reads single samples through this, one call to read per sample.
  const auto sample_at = [&](int64_t i) {
    double value = 0.0;
    samples.read(i, std::span<double>(&value, 1));
    return value;
  };
  // If the mapped input shrank while it was read, the run stops with input_shrank before
  // analysing.
  if (file.shrank()) return report(input_shrank(), io);
  return analyse_stretch_points(points, range.begin, static_cast<int32_t>(count), sample_at, line, io);
}

// Whole periods of the tone, from a search or a given period, analysed so
// that row h of the table is harmonic h.
int analyse_tone(const wav_recording& recording, const file_bytes& file, const command_line& line, const run_io& io) {
  const run_options& options = line.options;
  const run_result<sample_range> region = tone_region(recording, line);
  if (!region) return report(region.error(), io);
  const auto rate = static_cast<double>(recording.sample_rate);
  const sample_source& samples = recording.samples;

  tone_request request;
  // Without a search, the period is the given one or is derived from the given frequency and the
  // sample rate. options.exact makes it exact; otherwise it is only a hint.
  if (options.period_from != period_source::search) {
    request.period = options.period_from == period_source::given_period ? options.period
                                                                        : period_from_frequency(options.frequency, rate);
    request.source = options.exact ? tone_request::period_from::exact : tone_request::period_from::hint;
  }
  const result<tone_reading, tone_failure> reading = read_tone(samples, rate, region->begin, region->end, request);
  if (!reading) {
    // A recording of several notes has no one steady period: --notes
    // reads them.
    if (io.summary != nullptr && request.source != tone_request::period_from::exact) {
      if (const std::optional<notes_heard> heard = notes_unread(samples, rate, region->begin, region->end)) {
        io.summary->several_notes = run_summary::notes_seen{heard->count, 0, "none of them could be read as the tone"};
      }
    }
    return report(tone_not_read(reading.error(), *region, rate), io);
  }
  // A recording of several notes: the one read is named. The steady part
  // the periods come from holds one pitch, so it lies within one note.
  std::string tail;
  // For a recording of several notes, the note count and which note was read are appended to the
  // tone line and stored in the summary.
  if (const std::optional<notes_heard> heard = notes_around(samples, rate, region->begin, region->end, *reading)) {
    tail = " notes=" + std::to_string(heard->count) + " read=" + std::to_string(heard->read) + " why=search";
    if (io.summary != nullptr) {
      io.summary->several_notes =
          run_summary::notes_seen{heard->count, heard->read, "the search for one steady period settled on its steady part"};
    }
  }
  const int status =
      write_tone(*reading, recording, file.shrank(), tone_line(*reading, rate, "tone: ", false, tail), line, io);
  // Envelopes are followed only after write_tone succeeds, over the same region. They are written
  // as a single note numbered 1.
  if (!envelopes_wanted(line) || status != exit_status::success) return status;
  const harmonic_envelopes envelopes = follow_reading(*reading, recording, region->begin, region->end, line, io);
  const numbered_envelopes note{1, &envelopes};
  return write_envelopes(std::span(&note, 1), recording, line, io);
}

}  // namespace

int run_general_reader(const command_line& line, const run_io& io) {
  input_file file = open_input(line.input);
  // errno is read right after the failed open, before any other call can change it.
  if (!file) return report({read_fault::input_not_opened, open_failure_text(line.input, errno)}, io);
  const read_result<file_bytes> bytes = map_whole_file(file.get());
  if (!bytes) return report(bytes.error(), io);
  // The handle is released once the bytes are mapped; only the mapping is used afterwards.
  file.reset();
  const sound_kind kind = identify_sound(bytes->bytes());
  // A recognised kind the reader cannot decode is refused with unsupported_format. An unknown kind
  // is still handed to the decoder.
  if (kind != sound_kind::unknown && !sound_kind_read(kind)) {
    return report({read_fault::unsupported_format, unread_format_text(line.input, kind)}, io);
  }
  const read_result<wav_recording> recording =
      read_sound_file(bytes->bytes(), static_cast<uint32_t>(line.options.channel));
  if (!recording) {
    // If the file shrank, that is reported instead of the decoder's error.
    if (bytes->shrank()) return report(input_shrank(), io);
    // A WAV file's messages are as they always were; the others name the file.
    run_failure refused = recording.error();
    // Recognised non-WAV formats get the input's name prefixed. WAV and unknown kinds keep the
    // decoder's message as it is.
    if (kind != sound_kind::wav && kind != sound_kind::unknown) refused.message = line.input + (": " + refused.message);
    return report(refused, io);
  }
  for (const std::string& warning : recording->warnings) print_message(warning, io);
  if (line.options.verbose) print(format_line(*recording), io.out);
  if (io.summary != nullptr) {
    const bool integer = recording->encoding.type == sample_type::integer;
    // The sample description reads like "16-bit integer" or "32-bit float". The encoding name and
    // bitrate are filled in only when known.
    io.summary->format = run_summary::format_summary{
        "general", std::to_string(recording->encoding.bits) + (integer ? "-bit integer" : "-bit float"),
        recording->channels, recording->sample_rate, static_cast<int64_t>(recording->frames), recording->container,
        std::nullopt};
    if (!recording->encoding_name.empty()) io.summary->format->encoding = recording->encoding_name;
    if (recording->bitrate != 0) io.summary->format->bitrate = recording->bitrate;
  }
  // Sample values are checked before the empty-recording test, and both are checked before any
  // analysis.
  if (const read_result<> usable = check_sample_values(*recording); !usable) return report(usable.error(), io);
  if (recording->frames == 0) {
    return report({run_fault::bad_stretch, std::string(line.input) + " holds no samples: the recording is empty\n"},
                  io);
  }

  // A stretch request takes precedence over notes, and notes over the tone analysis.
  if (line.options.period_from == period_source::stretch) return analyse_stretch_as_period(*recording, *bytes, line, io);
  if (line.options.notes) return analyse_notes(*recording, *bytes, line, io);
  return analyse_tone(*recording, *bytes, line, io);
}

}  // namespace partigen
