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

namespace {

namespace fs = std::filesystem;

// Beside this file in the source tree, wherever the build is.
const fs::path notes_folder = fs::path(__FILE__).parent_path() / "data" / "notes";

nlohmann::json answers() {
  const std::vector<uint8_t> text = read_file((notes_folder / "answers.json").string());
  return nlohmann::json::parse(text.begin(), text.end());
}

TEST(CommandLine, AutoReadsRealNotesAsPraatAndAHarmonicFitDo) {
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
    // period must agree to a cent, elsewhere (vibrato, an organ that wanders, a
    // piano's stretch) to a tenth of a semitone.
    const double frequency = report.at("period").at("frequency");
    const double praat = note.at("praat").at("median_hz");
    const double tolerance = note.at("steady").get<bool>() ? 1.0 : 10.0;
    EXPECT_LE(std::abs(1200.0 * std::log2(frequency / praat)), tolerance)
        << "partigen: " << frequency << " Hz, Praat's median: " << praat << " Hz";

    // Harmonics more than about 50 dB below the strongest (level under 60)
    // are left out: there the fit reads the samples' noise as much as the note.
    const nlohmann::json& harmonics = report.at("harmonics");
    EXPECT_EQ(harmonics.size(), fitted.size());
    int considered = 0;
    int within = 0;
    std::ostringstream misses;
    for (std::size_t h = 0; h < fitted.size() && h < harmonics.size(); ++h) {
      if (fitted[h] < 60) continue;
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
