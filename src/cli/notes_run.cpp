/*
 * Runs --notes: it finds every note in the chosen stretch of a recording and reads, writes and
 * reports each one as a tone of its own. analyse_notes takes the region from tone_region, searches
 * it with find_notes, and says why when nothing is found. With --ka1-notes, it reads the source
 * ka1 bytes once before any note. Each note gets its own command_line from note_line, with {note}
 * filled by its number, and a run_io whose summary points into that note's record. A failing note
 * is reported with a "note N: " prefix and the loop goes on; the status is the highest of the
 * notes' statuses.
 */
#include "cli/notes_run.hpp"

#include "analysis/note_reading.hpp"
#include "analysis/notes.hpp"
#include "analysis/tone.hpp"
#include "cli/envelope_run.hpp"
#include "cli/file_clashes.hpp"
#include "cli/output_messages.hpp"
#include "cli/output_names.hpp"
#include "cli/run_steps.hpp"
#include "cli/text_stream.hpp"
#include "cli/tone_report.hpp"
#include "output/ka1_copy.hpp"
#include "output/ka1_patch.hpp"
#include "output/run_summary.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <list>
#include <string>

namespace partigen {

namespace {

// Picks one reason of three, in order: no frame above -300 dB means silence; otherwise any stretch
// dropped as too short; otherwise nothing held a pitch at or above the lowest note pitch.
run_failure no_note(const note_search& search, const sample_range& region, double sample_rate) {
  const bool heard = std::any_of(search.track.frames.begin(), search.track.frames.end(),
                                 [](const track_frame& f) { return f.level_db > -300.0; });
  if (!heard) {
    return {run_fault::no_period, "no note in " + region_text(region) + ": they are silent\n"};
  }
  if (search.too_short > 0) {
    // shortest_note is scaled by 1000 for the message, so a value of 0.05 prints as 50 ms.
    char text[200];
    std::snprintf(text, sizeof text, ": what holds a pitch in them lasts less than %.0f ms, too short to follow\n",
                  shortest_note * 1000.0);
    return {run_fault::no_period, "no note in " + region_text(region) + text};
  }
  char text[200];
  std::snprintf(text, sizeof text, ": nothing in them holds a pitch of %.3g Hz or more; they sound like noise\n",
                lowest_note_pitch(sample_rate, note_reach::lowest_where_none));
  return {run_fault::no_period, "no note in " + region_text(region) + text};
}

std::string seconds(int64_t sample, double sample_rate) {
  char text[40];
  // Four decimals: sample 22050 at 44100 Hz prints "0.5000".
  std::snprintf(text, sizeof text, "%.4f", static_cast<double>(sample) / sample_rate);
  return text;
}

// Where the note lies, and the parts whose pitch could not be followed.
std::string note_head(int32_t number, const found_note& note, double sample_rate, double frequency) {
  char text[120];
  // note.end is the note's last sample, so end+1 is printed: a note over samples 0..44099 at 44100
  // Hz ends at 1.0000.
  std::snprintf(text, sizeof text, "note: %d start=%s end=%s frequency=%.4f ", number,
                seconds(note.start, sample_rate).c_str(), seconds(note.end + 1, sample_rate).c_str(), frequency);
  return text;
}

std::string note_tail(const found_note& note, double sample_rate) {
  std::string tail = " attack=" + seconds(note.attack_end, sample_rate);
  if (!note.unread.empty()) {
    tail += " unread=";
    for (std::size_t i = 0; i < note.unread.size(); ++i) {
      if (i > 0) tail += ",";
      // Each unread part prints as start..end in seconds, commas between, with the same +1 on its
      // last sample.
      tail += seconds(note.unread[i].first, sample_rate) + ".." + seconds(note.unread[i].last + 1, sample_rate);
    }
  }
  return tail;
}

// The command line of one note: its outputs named by its number.
command_line note_line(const command_line& line, int32_t number) {
  command_line one = line;
  const std::string value = std::to_string(number);
  // The default output name also goes through filled when no --out was given.
  one.options.out_path = filled(line.options.out_path.empty() ? default_out_path(line) : line.options.out_path,
                                note_placeholder, value);
  one.options.plot_path = filled(line.options.plot_path, note_placeholder, value);
  one.options.ka1_notes_path = filled(line.options.ka1_notes_path, note_placeholder, value);
  return one;
}

// The ka1 file each note's levels are copied into, read once.
run_result<std::vector<uint8_t>> ka1_source(const std::string& path) {
  const result<std::vector<uint8_t>, ka1_unopened> bytes = read_ka1_source(path);
  if (bytes) return *bytes;
  const ka1_unopened& why = bytes.error();
  std::string text;
  // Three cases from read_ka1_source's error: EFBIG for a file above largest_ka1_copied, error
  // number 0 for one shorter than ka1::minimum_size, and any other number for a file that could
  // not be read.
  if (why.error_number == EFBIG) {
    text = "the ka1 file " + path + " is larger than " + std::to_string(largest_ka1_copied / 1024) +
           " KB, far larger than a ka1 file: nothing was copied";
  } else if (why.error_number == 0) {
    text = "the ka1 file " + path + " holds " + std::to_string(why.size) + " bytes, fewer than the " +
           std::to_string(ka1::minimum_size) + " of a ka1 file: nothing was copied";
  } else {
    text = "could not read the ka1 file " + path + ": " + std::strerror(why.error_number) +
           "; each note's levels go into a copy of it";
  }
  return run_failure{run_fault::output_failed, text + "\n"};
}

// Each note's levels in its own copy of the ka1 file.
int write_note_ka1(const std::vector<uint8_t>& source, const tone_reading& reading, const command_line& one,
                   const std::string& prefix, const run_io& io) {
  const std::string& path = one.options.ka1_notes_path;
  const std::vector<int> levels = harmonic_levels(reading.harmonics, one.options.trunc);
  // errno is read right after the failed write to name the system's reason; unwritten_text leaves
  // the reason out when it is 0.
  if (const write_result written = write_ka1_copy(source, levels, path); !written) {
    return report({run_fault::output_failed, prefix + unwritten_text(written.error().message, "the note's ka1 file",
                                                                     path, "--ka1-notes", errno, true)},
                  io);
  }
  // Only a copy that was written goes into the summary's files.
  if (io.summary != nullptr) io.summary->files.push_back(path);
  return 0;
}

}  // namespace

int analyse_notes(const wav_recording& recording, const file_bytes& file, const command_line& line,
                  const run_io& io) {
  const run_result<sample_range> region = tone_region(recording, line);
  if (!region) return report(region.error(), io);
  const auto rate = static_cast<double>(recording.sample_rate);
  const note_search search =
      find_notes(recording.samples, rate, region->begin, region->end, note_reach::lowest_where_none);
  // With no note found, the run ends with one report, and no output is checked or written.
  if (search.notes.empty()) return report(no_note(search, *region, rate), io);
  std::vector<uint8_t> ka1_bytes;
  // Read before the loop, so a missing or bad ka1 file fails the run once instead of once per
  // note.
  if (!line.options.ka1_notes_path.empty()) {
    run_result<std::vector<uint8_t>> source = ka1_source(line.ka1_file);
    if (!source) return report(source.error(), io);
    ka1_bytes = std::move(*source);
  }
  int status = 0;
  int32_t number = 0;
  // Each note's envelopes, written together once every note is read; a
  // list, so that what `followed` points at never moves.
  std::list<harmonic_envelopes> envelopes;
  std::vector<numbered_envelopes> followed;
  for (const found_note& note : search.notes) {
    ++number;
    const command_line one = note_line(line, number);
    run_summary::note_summary kept;
    kept.number = number;
    // Summary times are seconds; the end and each unread part end one past their last sample, as
    // in the printed line.
    kept.start = static_cast<double>(note.start) / rate;
    kept.end = static_cast<double>(note.end + 1) / rate;
    kept.attack_end = static_cast<double>(note.attack_end) / rate;
    for (const unread_part& part : note.unread)
      kept.unread.emplace_back(static_cast<double>(part.first) / rate, static_cast<double>(part.last + 1) / rate);
    run_io note_io = io;
    // The note's reports and files go into its own record, kept, not the run's; without a run
    // summary the note has none either.
    note_io.summary = io.summary != nullptr ? &kept.reading : nullptr;
    const std::string prefix = "note " + std::to_string(number) + ": ";
    int note_status = 0;
    // read_note gets the whole list of notes with this one's index, number - 1, and the region
    // bounds.
    const result<tone_reading, tone_failure> reading =
        read_note(recording.samples, rate, search.notes, static_cast<std::size_t>(number - 1), region->begin,
                  region->end);
    if (!reading) {
      // A note that could not be read still gets its line in plain output, marked "unread" with
      // the frequency from the search's period, before its failure is reported.
      if (!line.options.json) {
        print(note_head(number, note, rate, rate / note.period) + "unread" + note_tail(note, rate) + "\n", io.out);
      }
      run_failure why = tone_not_read(reading.error(), {note.start, note.end}, rate);
      why.message = prefix + why.message;
      note_status = report(why, note_io);
    } else if (const run_result<> clash = check_outputs(one, io); !clash) {
      run_failure why = clash.error();
      why.message = prefix + why.message;
      note_status = report(why, note_io);
    } else {
      const double frequency = rate / reading->taken.period;
      note_status = write_tone(*reading, recording, file.shrank(),
                               tone_line(*reading, rate, note_head(number, note, rate, frequency), true,
                                         note_tail(note, rate)),
                               one, note_io);
      // The ka1 copy and the envelopes follow only a note whose tone output succeeded; a failed
      // ka1 copy keeps that note's envelopes out too.
      if (!line.options.ka1_notes_path.empty() && note_status == 0)
        note_status = write_note_ka1(ka1_bytes, *reading, one, prefix, note_io);
      if (envelopes_wanted(line) && note_status == 0) {
        envelopes.push_back(follow_reading(*reading, recording, note.start, note.end, one, note_io));
        followed.push_back({number, &envelopes.back()});
      }
    }
    // Statuses combine by max: the run keeps the highest status any note had, while later notes
    // still run.
    status = std::max(status, note_status);
    if (io.summary != nullptr) {
      kept.reading.status = note_status;
      io.summary->notes.push_back(std::move(kept));
    }
  }
  // One envelopes output for every note that got through, its status joining the rest; with none
  // followed, nothing is written.
  if (!followed.empty()) status = std::max(status, write_envelopes(followed, recording, line, io));
  return status;
}

}  // namespace partigen
