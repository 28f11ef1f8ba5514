/*
 * Turns the reading of a tone with a known or searched period into what the run prints and writes.
 * tone_region refuses bad options and places the region in the recording before anything is read;
 * a search that fails goes through tone_not_read, which picks one message for each reason.
 * tone_line formats the one-line report, and write_tone prints it, fills the summary, builds the
 * resynthesis layout and the picture, and calls write_outputs. After the outputs are written it
 * adds each harmonic's ratio to the summary. Every message names the region through region_text.
 */
#include "cli/tone_report.hpp"

#include "analysis/note_name.hpp"
#include "cli/run_steps.hpp"
#include "output/run_summary.hpp"
#include "output/text_report.hpp"
#include "wav/recording_checks.hpp"

#include <cmath>
#include <limits>
#include <cstdio>
#include <string>
#include <vector>

namespace partigen {

run_failure input_shrank() {
  // The failure is a read fault, so it takes the same exit status as a truncated read.
  return {read_fault::truncated_data, "the input file shrank while it was read: nothing was written\n"};
}

run_result<sample_range> tone_region(const wav_recording& recording, const command_line& line) {
  const run_options& options = line.options;
  // Any -q other than 1 is refused; -q3, for example, gives "-q3: points are not summed...".
  if (options.quant != 1) {
    return run_failure{run_fault::bad_option_value,
                       "-q" + std::to_string(options.quant) + ": points are not summed when the period is known\n"};
  }
  // The sample rate is checked before it is used for the limit of half the sample rate below.
  if (const read_result<> rated = check_sample_rate(recording); !rated) return run_failure(rated.error());
  const auto rate = static_cast<double>(recording.sample_rate);
  // Only a frequency given as an option is checked: at 44100 Hz, a --frequency of 22050 or more is
  // refused.
  if (options.period_from == period_source::given_frequency && options.frequency >= rate / 2.0) {
    char text[200];
    std::snprintf(text, sizeof text, "--frequency=%.10g: at or above half the sample rate of %u Hz, where no tone can be\n",
                  options.frequency, recording.sample_rate);
    return run_failure{run_fault::bad_option_value, text};
  }
  const auto frames = static_cast<int64_t>(recording.frames);
  // No default cap applies: with neither an end nor a length, 10000 frames give the region 0 to
  // 9999.
  const sample_range region = complete_stretch(options, frames, std::numeric_limits<int64_t>::max());
  // Only check_region runs here, so the limit on the number of points from check_stretch does not
  // apply to this region.
  if (const run_result<> checked = check_region(options, region, frames); !checked) return checked.error();
  return region;
}

std::string region_text(const sample_range& region) {
  return "samples " + std::to_string(region.begin) + " to " + std::to_string(region.end);
}

namespace {

// Two pitches account for the partials about equally well: neither is
// given, both are named.
run_failure pitch_ambiguous(const std::vector<double>& candidates, const sample_range& region, double sample_rate) {
  std::string text = "no sure pitch in " + region_text(region) + ": either";
  char hz[64];
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    // Candidates are periods in samples, turned into Hz by the rate: at 48000 Hz, periods 100 and
    // 200 read "either 480.0 Hz or 240.0 Hz", and only the later ones are prefixed with "or".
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
    // Here ambiguous shares the unsteady text; tone_not_read sends ambiguous readings to
    // pitch_ambiguous before they get here.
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
  // Both cases are bad_stretch failures, not no_period, so their exit status follows the stretch.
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
  // Silence keeps the general silence message; every other reason gets the near-hint text,
  // whatever it was.
  if (reason == no_period::silence) return no_period_found(reason, region, sample_rate);
  char text[400];
  std::snprintf(text, sizeof text,
                "no steady period within a semitone of %.10g samples (%.6g Hz) in %s: take this period as it "
                "is with --exact, or choose where the tone holds with -b and -e\n",
                hint, sample_rate / hint, region_text(region).c_str());
  return {run_fault::no_period, text};
}

}  // namespace

run_failure tone_not_read(const tone_failure& why, const sample_range& region, double sample_rate) {
  switch (why.what) {
    case tone_failure::kind::no_period:
      if (why.reason == no_period::ambiguous) return pitch_ambiguous(why.candidates, region, sample_rate);
      return no_period_found(why.reason, region, sample_rate);
    case tone_failure::kind::no_period_near: return no_period_near(why.period, why.reason, region, sample_rate);
    // does_not_fit leaves the switch for the return below.
    case tone_failure::kind::does_not_fit: break;
  }
  return periods_do_not_fit(why.period, sample_rate, region);
}

// One line that a person reads and a script splits at blanks and "=";
// where the period was searched for, it ends with how far the pitch moved.
std::string tone_line(const tone_reading& reading, double sample_rate, const std::string& head,
                      bool frequency_first, const std::string& tail) {
  const period_points& taken = reading.taken;
  // The period is in samples: at 48000 Hz a period of 109.09 samples is about 440 Hz.
  const double frequency = sample_rate / taken.period;
  const note nearest = nearest_note(frequency);
  // No "-0.00": a tone on its note reads +0.00.
  const double cents = std::fabs(nearest.cents) < 0.005 ? 0.0 : nearest.cents;
  char text[320];
  std::string line = head;
  std::snprintf(text, sizeof text, "period=%.6f", taken.period);
  line += text;
  // With frequency_first set, no frequency field follows the period; only head and tail add
  // anything else to the line.
  if (!frequency_first) {
    std::snprintf(text, sizeof text, " frequency=%.4f", frequency);
    line += text;
  }
  // The note name is printed with an explicit length, so it needs no terminating null.
  std::snprintf(text, sizeof text, " note=%.*s%d cents=%+.2f stretch=%.2f..%.2f periods=%d groups=%d points=%d",
                static_cast<int>(nearest.name.size()), nearest.name.data(), nearest.octave, cents, taken.first,
                taken.end, taken.periods, taken.groups, taken.points.count);
  line += text;
  // These fields appear only when the period was searched for.
  if (reading.found) {
    const found_period& found = *reading.found;
    std::snprintf(text, sizeof text, " spread=%.1f vibrato=%.1f confidence=%.2f ranks=%.1f", found.spread_cents,
                  found.vibrato_rate, found.confidence, reading.ranks_cents);
    line += text;
  }
  // A decaying note's table is a moment of it: the line says how fast it
  // fell over the periods read.
  if (reading.decay) {
    std::snprintf(text, sizeof text, " decay=%.1f", *reading.decay);
    line += text;
  }
  return line + tail + "\n";
}

int write_tone(const tone_reading& reading, const wav_recording& recording, bool shrank, const std::string& line_text,
               const command_line& line, const run_io& io) {
  const run_options& options = line.options;
  const auto rate = static_cast<double>(recording.sample_rate);
  // These point into reading, which must outlive every use below, including the lambda for the
  // picture.
  const period_points* taken = &reading.taken;
  const found_period* found = reading.found ? &*reading.found : nullptr;

  const double frequency = rate / taken->period;
  const note nearest = nearest_note(frequency);
  // With --json the line is not printed; the summary carries the tone.
  if (!options.json) print(line_text, io.out);
  if (io.summary != nullptr) {
    io.summary->first = taken->first;
    io.summary->last = taken->end;
    io.summary->points = taken->points.count;
    // The search's fields, and the decay too, are filled only when the period was searched for;
    // otherwise they stay empty.
    io.summary->tone = run_summary::tone_summary{taken->period, frequency,
                                                 std::string(nearest.name) + std::to_string(nearest.octave),
                                                 nearest.cents, taken->periods, taken->groups, std::nullopt, std::nullopt,
                                                 std::nullopt, std::nullopt, std::nullopt};
    if (found) {
      io.summary->tone->spread_cents = found->spread_cents;
      io.summary->tone->vibrato_rate = found->vibrato_rate;
      io.summary->tone->confidence = found->confidence;
      io.summary->tone->ranks_cents = reading.ranks_cents;
      io.summary->tone->decay = reading.decay;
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
  // The layout rounds periods times period: 4 periods of 109.3 samples give 437 samples in
  // out.wav.
  period_picture picture;
  if (!options.plot_path.empty()) {
    char title[200];
    std::snprintf(title, sizeof title, ": period %.4f samples, %.3f Hz (%.*s%d %+.2f cents)", taken->period,
                  frequency, static_cast<int>(nearest.name.size()), nearest.name.data(), nearest.octave,
                  nearest.cents);
    picture.title = line.input + std::string(title);
    // The points of one period, as the transform saw them.
    const auto one_period = static_cast<int64_t>(std::lround(taken->points.count / static_cast<double>(taken->periods)));
    // 4096 points over 4 periods give a period of 1024 points, under picture_samples, so every one
    // of them is kept.
    picture.input = picture_of_period(
        [&](int64_t i) { return taken->points.value[static_cast<std::size_t>(i)]; }, one_period);
  }
  // A shrunken input is reported only after the line and the summary are done, and nothing is
  // written.
  if (shrank) return report(input_shrank(), io);
  const int status = write_outputs(reading.harmonics, line, layout, picture, io);
  if (io.summary != nullptr) {
    const std::vector<double>& ratios = reading.ratios;
    // Ratios are indexed by harmonic number, so index 0 is never read here, and harmonics beyond
    // the end of ratios keep no ratio.
    for (run_summary::harmonic& h : io.summary->harmonics)
      if (h.number < static_cast<int32_t>(ratios.size())) h.ratio = ratios[static_cast<std::size_t>(h.number)];
  }
  return status;
}


}  // namespace partigen
