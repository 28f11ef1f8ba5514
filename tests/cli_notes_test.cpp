// Real instrument notes, read by --auto and --notes as the built program and
// held to what methods that share nothing with it found in them: the MIDI
// file's onsets, Praat's pitch, and least-squares fits of the harmonics. The
// notes and the answers are made by tests/data/notes/make_notes.py and
// make_excerpts.py; the folder's README says how.
#include "support/run_program.hpp"
#include "support/wav_builder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace partigen;

namespace {

namespace fs = std::filesystem;

// Beside this file in the source tree, wherever the build is.
const fs::path notes_folder = fs::path(__FILE__).parent_path() / "data" / "notes";

nlohmann::json answers(const std::string& name = "answers.json") {
  const std::vector<uint8_t> text = read_file((notes_folder / name).string());
  return nlohmann::json::parse(text.begin(), text.end());
}

double cents_between(double a, double b) { return 1200.0 * std::log2(a / b); }

// Each row of an envelope table: its time, then each harmonic's level (-1
// where it is empty).
std::vector<std::pair<double, std::vector<int>>> envelope_rows(const std::string& path) {
  std::vector<std::pair<double, std::vector<int>>> rows;
  const std::vector<uint8_t> bytes = read_file(path);
  std::istringstream text(std::string(bytes.begin(), bytes.end()));
  std::string line;
  std::getline(text, line);  // the header
  while (std::getline(text, line)) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
    if (fields.size() < 4) continue;
    std::vector<int> levels;
    for (std::size_t i = 3; i < fields.size(); ++i) levels.push_back(fields[i].empty() ? -1 : std::stoi(fields[i]));
    rows.emplace_back(std::stod(fields[1]), std::move(levels));
  }
  return rows;
}

TEST(CliNotes, AutoReadsRealNotesAsPraatAndAHarmonicFitDo) {
  const nlohmann::json notes = answers().at("notes");
  ASSERT_GE(notes.size(), 4u);
  for (const nlohmann::json& note : notes) {
    const std::string file = note.at("file");
    SCOPED_TRACE(file + ": " + note.at("what").get<std::string>());
    const std::vector<int> fitted = note.at("fit").at("levels");

    temp_dir dir;
    write_file(dir.file("in.wav"), read_file((notes_folder / file).string()));
    const program_result run =
        run_partigen({"--auto", "--json", "-t" + std::to_string(fitted.size()), "in.wav"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    if (run.status != 0) continue;
    const nlohmann::json report = nlohmann::json::parse(run.out);

    // Praat's frames of a held note stay within a couple of cents; there the
    // period must agree to a cent, elsewhere (vibrato, an organ that wanders)
    // to a tenth of a semitone. A piano's stretched partials pull Praat's
    // median up: its pitch is the f0 of the stretch fitted to its partials.
    const double frequency = report.at("period").at("frequency");
    const nlohmann::json& fit = note.at("fit");
    const bool stretched = fit.contains("stretch");
    const double reference = stretched ? fit.at("stretch").at("f0").get<double>()
                                       : note.at("praat").at("median_hz").get<double>();
    const double tolerance = note.at("steady").get<bool>() || stretched ? 1.0 : 10.0;
    EXPECT_LE(std::abs(1200.0 * std::log2(frequency / reference)), tolerance)
        << "partigen: " << frequency << " Hz, the reference: " << reference << " Hz";

    // The harmonics within 40 dB of the strongest (level 70 up): below it
    // the fit, over chunks of four periods, takes in the noise around each
    // harmonic, and reads weak ones high. Where the pitch holds, only the
    // harmonics on whose level a second method agrees (the peak of the
    // windowed spectrum of the whole excerpt, within 3 levels of the fit):
    // where partials of several ranks or strings share a harmonic, the two
    // disagree, and no level is the right one.
    const std::vector<int> peaks = fit.at("spectrum_levels");
    const bool holds = note.at("praat").at("spread_cents").get<double>() < 5.0;
    const nlohmann::json& harmonics = report.at("harmonics");
    EXPECT_EQ(harmonics.size(), fitted.size());
    int considered = 0;
    int within = 0;
    std::ostringstream misses;
    for (std::size_t h = 0; h < fitted.size() && h < harmonics.size(); ++h) {
      if (fitted[h] < 70 || (holds && std::abs(peaks[h] - fitted[h]) > 3)) continue;
      const int level = harmonics[h].at("level");
      ++considered;
      if (std::abs(level - fitted[h]) <= 2) {
        ++within;
      } else {
        misses << " " << h + 1 << ": " << level << " (fit " << fitted[h] << ")";
      }
    }
    ASSERT_GT(considered, 0);
    EXPECT_GE(within, 0.9 * considered) << within << " of " << considered
                                        << " harmonics within 2 levels of the fit; the others, as partigen reads them:"
                                        << misses.str();
  }
}

TEST(CliNotes, NotesOfARealScaleAndAPluckedStringAreFoundAtTheirKeysAndFollowed) {
  const nlohmann::json recordings = answers("excerpts.json").at("recordings");
  ASSERT_EQ(recordings.size(), 2u);
  for (const nlohmann::json& recording : recordings) {
    const std::string file = recording.at("file");
    SCOPED_TRACE(file + ": " + recording.at("what").get<std::string>());
    temp_dir dir;
    write_file(dir.file("in.wav"), read_file((notes_folder / file).string()));
    const program_result run =
        run_partigen({"--notes", "--json", "-t12", "--envelopes=e.csv", "--out={note}.wav", "in.wav"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json found = nlohmann::json::parse(run.out).at("notes");
    const nlohmann::json& played = recording.at("notes");
    ASSERT_EQ(found.size(), played.size());
    for (std::size_t i = 0; i < played.size(); ++i) {
      SCOPED_TRACE("note " + std::to_string(i + 1));
      EXPECT_NEAR(found[i].at("start").get<double>(), played[i].at("onset").get<double>(), 0.01);
      // Each piano note rings on under the next two: the stretch's f0 is its
      // pitch, read over the others' tails to a few cents. The guitar sounds
      // alone, and its pitch holds.
      const double frequency = found[i].at("period").at("frequency");
      if (played[i].contains("stretch_f0_hz")) {
        EXPECT_LE(std::abs(cents_between(frequency, played[i].at("stretch_f0_hz"))), 6.0) << frequency << " Hz";
      } else {
        EXPECT_LE(std::abs(cents_between(frequency, played[i].at("praat_median_hz"))), 1.0) << frequency << " Hz";
      }
    }
    if (!recording.contains("harmonic_frames")) continue;
    // The plucked string frame by frame: at each fitted time, the table's
    // nearest frame, for the harmonics the fit reads at 60 or more.
    const auto ours = envelope_rows(dir.file("e.csv"));
    ASSERT_FALSE(ours.empty());
    int considered = 0;
    int within = 0;
    for (const nlohmann::json& row : recording.at("harmonic_frames").at("rows")) {
      const double time = row.at(0);
      const auto nearest = std::min_element(ours.begin(), ours.end(), [&](const auto& a, const auto& b) {
        return std::abs(a.first - time) < std::abs(b.first - time);
      });
      if (std::abs(nearest->first - time) > 0.0026) continue;
      for (std::size_t h = 0; h + 2 < row.size() && h < nearest->second.size(); ++h) {
        const int fitted = row.at(h + 2);
        if (fitted < 60 || nearest->second[h] < 0) continue;
        ++considered;
        if (std::abs(nearest->second[h] - fitted) <= 2) ++within;
      }
    }
    ASSERT_GT(considered, 1000);
    EXPECT_GE(within, 0.95 * considered) << within << " of " << considered << " within 2 levels of the fit";
  }
}

}  // namespace
