// Real instrument notes, read by --auto as the built program and held to
// what methods that share nothing with it found in them: Praat's pitch, and
// a least-squares fit of the harmonics chunk by chunk. The notes and the
// answers are made by tests/data/notes/make_notes.py; its README says how.
#include "support/run_program.hpp"
#include "support/wav_builder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using namespace partigen;

namespace {

namespace fs = std::filesystem;

// Beside this file in the source tree, wherever the build is.
const fs::path notes_folder = fs::path(__FILE__).parent_path() / "data" / "notes";

nlohmann::json answers() {
  const std::vector<uint8_t> text = read_file((notes_folder / "answers.json").string());
  return nlohmann::json::parse(text.begin(), text.end());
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

}  // namespace
