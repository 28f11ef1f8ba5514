#include "analysis/note_name.hpp"
#include "analysis/period.hpp"
#include "analysis/stretch_analysis.hpp"
#include "analysis/tone.hpp"
#include "cli/run_steps.hpp"
#include "cli/stretch.hpp"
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

// Another process cut the file short while it was read: what was read
// from the part it lost is not the recording.
const run_failure input_shrank{read_fault::truncated_data,
                               "the input file shrank while it was read: nothing was written\n"};

std::string format_line(const wav_recording& recording) {
  if (recording.container != "wav") {
    std::string text = "format: " + recording.container + ", " + recording.encoding_name;
    if (recording.bitrate != 0) text += ", " + std::to_string(recording.bitrate) + " bit/s";
    return text + ", " + std::to_string(recording.channels) + " channels, " + std::to_string(recording.sample_rate) +
           " Hz, " + std::to_string(recording.frames) + " frames\n";
  }
  const char* type = recording.encoding.type == sample_type::integer ? "integer" : "float";
  char line[160];
  std::snprintf(line, sizeof line, "format: %u-bit %s, %u channels, %u Hz, %zu frames\n", recording.encoding.bits,
                type, recording.channels, recording.sample_rate, recording.frames);
  return line;
}

// Lines "i: value" for samples begin .. end of the recording, those it has.
std::string sample_lines(const sample_source& samples, int64_t begin, int64_t end) {
  std::string text;
  char line[64];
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
  constexpr int64_t most_resynthesised = (int64_t{UINT32_MAX} - 36) / 2;
  if (count > most_resynthesised) {
    return report(
        {run_fault::bad_stretch, "stretch of " + std::to_string(count) + " samples is longer than out.wav can hold (" +
                                     std::to_string(most_resynthesised) + " samples)\n"},
        io);
  }
  const sample_source& samples = recording.samples;
  const analysis_points points = form_points(samples, range.begin, count, options.quant);
  const auto sample_at = [&](int64_t i) {
    double value = 0.0;
    samples.read(i, std::span<double>(&value, 1));
    return value;
  };
  if (file.shrank()) return report(input_shrank, io);
  return analyse_stretch_points(points, range.begin, static_cast<int32_t>(count), sample_at, line, io);
}

std::string region_text(const sample_range& region) {
  return "samples " + std::to_string(region.begin) + " to " + std::to_string(region.end);
}

// Two pitches account for the partials about equally well: neither is
// given, both are named.
run_failure pitch_ambiguous(const std::vector<double>& candidates, const sample_range& region, double sample_rate) {
  std::string text = "no sure pitch in " + region_text(region) + ": either";
  char hz[64];
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    std::snprintf(hz, sizeof hz, "%s %.1f Hz", i == 0 ? "" : " or", sample_rate / candidates[i]);
    text += hz;
  }
  return {run_fault::no_period, text + ": give the pitch with --frequency\n"};
}

run_failure no_period_found(no_period reason, const sample_range& region, double sample_rate) {
  switch (reason) {
    case no_period::silence:
      return {run_fault::no_period, "no tone to analyse: " + region_text(region) +
                                        " are silent; choose where the tone sounds with -b and -e\n"};
    case no_period::too_short:
      return {run_fault::no_period, "too few samples to find a period in " + region_text(region) + "\n"};
    case no_period::noise:
      return {run_fault::no_period,
              "no period in " + region_text(region) +
                  ": they sound like noise; choose where a tone sounds with -b and -e, or give its "
                  "pitch with --frequency\n"};
    case no_period::out_of_range: {
      char text[300];
      std::snprintf(text, sizeof text,
                    "no period within reach in %s: the tone lies above 0.45 of the sample rate, or below %.4g Hz, "
                    "whose period is longer than the %d points of the analysis\n",
                    region_text(region).c_str(), sample_rate / max_points, max_points);
      return {run_fault::no_period, text};
    }
    case no_period::inharmonic:
      return {run_fault::no_period,
              "no period in " + region_text(region) +
                  ": the tone's partials form no harmonic series (as a bell's or a mallet's do), so "
                  "no period holds them; give the pitch heard with --frequency and --exact\n"};
    case no_period::ambiguous:
    case no_period::unsteady:
      break;
  }
  return {run_fault::no_period, "no steady period in " + region_text(region) +
                                    ": the pitch glides further than a semitone, or notes sound with no common period; "
                                    "choose one note with -b and -e, or give its pitch with --frequency\n"};
}

// The periods cannot be laid onto the points: one is longer than all the
// points, or the region holds no whole one with room for the interpolation.
run_failure periods_do_not_fit(double period, double sample_rate, const sample_range& region) {
  char text[240];
  if (period > max_points) {
    std::snprintf(text, sizeof text,
                  "a period of %.10g samples (%.6g Hz) is longer than the %d points of the analysis: "
                  "take one period with -b and -e and sum samples with -q instead\n",
                  period, sample_rate / period, max_points);
  } else {
    std::snprintf(text, sizeof text, "%s hold no whole period of %.10g samples with room around it\n",
                  region_text(region).c_str(), period);
  }
  return {run_fault::bad_stretch, text};
}

run_failure no_period_near(double hint, no_period reason, const sample_range& region, double sample_rate) {
  if (reason == no_period::silence) return no_period_found(reason, region, sample_rate);
  char text[400];
  std::snprintf(text, sizeof text,
                "no steady period within a semitone of %.10g samples (%.6g Hz) in %s: take this period as it "
                "is with --exact, or choose where the tone holds with -b and -e\n",
                hint, sample_rate / hint, region_text(region).c_str());
  return {run_fault::no_period, text};
}

run_failure tone_not_read(const tone_failure& why, const sample_range& region, double sample_rate) {
  switch (why.what) {
    case tone_failure::kind::no_period:
      if (why.reason == no_period::ambiguous) return pitch_ambiguous(why.candidates, region, sample_rate);
      return no_period_found(why.reason, region, sample_rate);
    case tone_failure::kind::no_period_near: return no_period_near(why.period, why.reason, region, sample_rate);
    case tone_failure::kind::does_not_fit: break;
  }
  return periods_do_not_fit(why.period, sample_rate, region);
}

// One line that a person reads and a script splits at blanks and "=";
// where the period was searched for, it ends with how far the pitch moved.
std::string tone_line(const period_points& taken, double frequency, const note& nearest, const found_period* found,
                      double ranks_cents) {
  // No "-0.00": a tone on its note reads +0.00.
  const double cents = std::fabs(nearest.cents) < 0.005 ? 0.0 : nearest.cents;
  char line[320];
  std::snprintf(line, sizeof line,
                "tone: period=%.6f frequency=%.4f note=%.*s%d cents=%+.2f stretch=%.2f..%.2f periods=%d "
                "groups=%d points=%d\n",
                taken.period, frequency, static_cast<int>(nearest.name.size()), nearest.name.data(), nearest.octave,
                cents, taken.first, taken.end, taken.periods, taken.groups, taken.points.count);
  if (found == nullptr) return line;
  std::string text(line);
  text.pop_back();
  std::snprintf(line, sizeof line, " spread=%.1f vibrato=%.1f confidence=%.2f ranks=%.1f\n", found->spread_cents,
                found->vibrato_rate, found->confidence, ranks_cents);
  return text + line;
}

// Whole periods of the tone, from a search or a given period, analysed so
// that row h of the table is harmonic h.
int analyse_tone(const wav_recording& recording, const file_bytes& file, const command_line& line, const run_io& io) {
  const run_options& options = line.options;
  if (options.quant != 1) {
    return report({run_fault::bad_option_value,
                   "-q" + std::to_string(options.quant) + ": points are not summed when the period is known\n"},
                  io);
  }
  if (const read_result<> rated = check_sample_rate(recording); !rated) return report(rated.error(), io);
  const auto rate = static_cast<double>(recording.sample_rate);
  if (options.period_from == period_source::given_frequency && options.frequency >= rate / 2.0) {
    char text[200];
    std::snprintf(text, sizeof text, "--frequency=%.10g: at or above half the sample rate of %u Hz, where no tone can be\n",
                  options.frequency, recording.sample_rate);
    return report({run_fault::bad_option_value, text}, io);
  }
  const auto frames = static_cast<int64_t>(recording.frames);
  const sample_range region = complete_stretch(options, frames, std::numeric_limits<int64_t>::max());
  if (const run_result<> checked = check_region(options, region, frames); !checked) return report(checked.error(), io);
  const sample_source& samples = recording.samples;

  tone_request request;
  if (options.period_from != period_source::search) {
    request.period = options.period_from == period_source::given_period ? options.period
                                                                        : period_from_frequency(options.frequency, rate);
    request.source = options.exact ? tone_request::period_from::exact : tone_request::period_from::hint;
  }
  const result<tone_reading, tone_failure> reading = read_tone(samples, rate, region.begin, region.end, request);
  if (!reading) return report(tone_not_read(reading.error(), region, rate), io);
  const period_points* taken = &reading->taken;
  const found_period* found = reading->found ? &*reading->found : nullptr;

  const double frequency = rate / taken->period;
  const note nearest = nearest_note(frequency);
  if (!options.json) print(tone_line(*taken, frequency, nearest, found, reading->ranks_cents), io.out);
  if (io.summary != nullptr) {
    io.summary->first = taken->first;
    io.summary->last = taken->end;
    io.summary->points = taken->points.count;
    io.summary->tone = run_summary::tone_summary{taken->period, frequency,
                                                 std::string(nearest.name) + std::to_string(nearest.octave),
                                                 nearest.cents, taken->periods, taken->groups, std::nullopt, std::nullopt,
                                                 std::nullopt, std::nullopt};
    if (found) {
      io.summary->tone->spread_cents = found->spread_cents;
      io.summary->tone->vibrato_rate = found->vibrato_rate;
      io.summary->tone->confidence = found->confidence;
      io.summary->tone->ranks_cents = reading->ranks_cents;
    }
  }
  if (options.verbose) print(point_listing(taken->points), io.out);
  // out.wav holds the k periods that were analysed, in as many samples as
  // they span at the recording's rate, so that it plays at the tone's pitch.
  const resynthesis_layout layout{
      .count = static_cast<int32_t>(std::lround(taken->periods * taken->period)),
      .periods = taken->periods,
      .sample_rate = recording.sample_rate,
  };
  period_picture picture;
  if (!options.plot_path.empty()) {
    char title[200];
    std::snprintf(title, sizeof title, ": period %.4f samples, %.3f Hz (%.*s%d %+.2f cents)", taken->period,
                  frequency, static_cast<int>(nearest.name.size()), nearest.name.data(), nearest.octave,
                  nearest.cents);
    picture.title = line.input + std::string(title);
    // The points of one period, as the transform saw them.
    const auto one_period = static_cast<int64_t>(std::lround(taken->points.count / static_cast<double>(taken->periods)));
    picture.input = picture_of_period(
        [&](int64_t i) { return taken->points.value[static_cast<std::size_t>(i)]; }, one_period);
  }
  if (file.shrank()) return report(input_shrank, io);
  const int status = write_outputs(reading->harmonics, line, layout, picture, io);
  if (io.summary != nullptr) {
    const std::vector<double>& ratios = reading->ratios;
    for (run_summary::harmonic& h : io.summary->harmonics)
      if (h.number < static_cast<int32_t>(ratios.size())) h.ratio = ratios[static_cast<std::size_t>(h.number)];
  }
  return status;
}

}  // namespace

int run_general_reader(const command_line& line, const run_io& io) {
  input_file file = open_input(line.input);
  if (!file) return report({read_fault::input_not_opened, open_failure_text(line.input, errno)}, io);
  const read_result<file_bytes> bytes = map_whole_file(file.get());
  if (!bytes) return report(bytes.error(), io);
  file.reset();
  const sound_kind kind = identify_sound(bytes->bytes());
  if (kind != sound_kind::unknown && !sound_kind_read(kind)) {
    return report({read_fault::unsupported_format, unread_format_text(line.input, kind)}, io);
  }
  const read_result<wav_recording> recording =
      read_sound_file(bytes->bytes(), static_cast<uint32_t>(line.options.channel));
  if (!recording) {
    if (bytes->shrank()) return report(input_shrank, io);
    // A WAV file's messages are as they always were; the others name the file.
    run_failure refused = recording.error();
    if (kind != sound_kind::wav && kind != sound_kind::unknown) refused.message = line.input + (": " + refused.message);
    return report(refused, io);
  }
  for (const std::string& warning : recording->warnings) print_message(warning, io);
  if (line.options.verbose) print(format_line(*recording), io.out);
  if (io.summary != nullptr) {
    const bool integer = recording->encoding.type == sample_type::integer;
    io.summary->format = run_summary::format_summary{
        "general", std::to_string(recording->encoding.bits) + (integer ? "-bit integer" : "-bit float"),
        recording->channels, recording->sample_rate, static_cast<int64_t>(recording->frames), recording->container,
        std::nullopt};
    if (!recording->encoding_name.empty()) io.summary->format->encoding = recording->encoding_name;
    if (recording->bitrate != 0) io.summary->format->bitrate = recording->bitrate;
  }
  if (const read_result<> usable = check_sample_values(*recording); !usable) return report(usable.error(), io);
  if (recording->frames == 0) {
    return report({run_fault::bad_stretch, std::string(line.input) + " holds no samples: the recording is empty\n"},
                  io);
  }

  if (line.options.period_from == period_source::stretch) return analyse_stretch_as_period(*recording, *bytes, line, io);
  return analyse_tone(*recording, *bytes, line, io);
}

}  // namespace partigen
