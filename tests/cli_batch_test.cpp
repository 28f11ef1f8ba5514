// The outputs for scripts: --json, --out and --plot, run as the built
// program (--each has cli_each_test.cpp).
#include "support/cli_case.hpp"
#include "support/json_levels.hpp"
#include "support/wav_builder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using namespace partigen;

namespace {

using bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// Runs the same input twice, once for the text table and once with --json, so the JSON report can
// be held to the table. -t70 asks for more harmonics than a ka1 file takes, so both runs warn.
TEST(CliBatch, JsonReportsWhatTheTableShowsAndMore) {
  temp_dir dir;
  write_file(dir.file("in.wav"), one_period_wav(200, 12));
  // A 1060-byte ka1 file of zeros. The run patches it, so the report must list it among the
  // written files.
  write_file(dir.file("x.ka1"), bytes(1060, 0));
  const program_result text = run_partigen({"-t70", "in.wav", "x.ka1"}, dir.path());
  const program_result json = run_partigen({"-t70", "--json", "in.wav", "x.ka1"}, dir.path());
  ASSERT_EQ(text.status, 0);
  ASSERT_EQ(json.status, 0);
  // Standard error is the same with and without --json, so --json changes only standard output.
  EXPECT_EQ(json.err, text.err);  // the warning for more than 64 harmonics
  ASSERT_EQ(json.out.back(), '\n');
  // The first newline is also the last byte, so the whole report is a single line.
  ASSERT_EQ(json.out.find('\n'), json.out.size() - 1) << "one line";
  const nlohmann::json report = nlohmann::json::parse(json.out);
  // The levels in the report equal the levels in the text table, harmonic by harmonic.
  EXPECT_EQ(json_levels(report), table_levels(text.out));
  EXPECT_EQ(report.at("input"), "in.wav");
  EXPECT_EQ(report.at("status"), 0);
  EXPECT_EQ(report.at("format").at("reader"), "canonical");
  EXPECT_EQ(report.at("format").at("sample_rate"), 44100);
  EXPECT_EQ(report.at("format").at("frames"), 200);
  // Without --auto the whole file is one period. For 200 frames the stretch runs from sample 0 to
  // sample 199, and the report gives no period.
  EXPECT_EQ(report.at("stretch").at("first"), 0.0);
  EXPECT_EQ(report.at("stretch").at("last"), 199.0);
  EXPECT_EQ(report.at("stretch").at("quant"), 1);
  EXPECT_TRUE(report.at("period").is_null());
  EXPECT_EQ(report.at("points"), 200);
  // Harmonic 1 and its mirror bin are the strongest: the peak is one of them.
  EXPECT_NEAR(report.at("harmonics").at(0).at("magnitude").get<double>(), report.at("peak").get<double>(), 1e-6);
  // The default resynthesis out.wav comes first, then the patched ka1 file.
  EXPECT_EQ(report.at("files"), nlohmann::json::parse(R"(["out.wav", "x.ka1"])"));
  // The warning also appears in the report's messages, word for word as on standard error.
  EXPECT_EQ(report.at("messages"), nlohmann::json::parse(R"(["only the first 64 harmonics will be written to the ka1 file"])"));
}

TEST(CliBatch, JsonOfARecordingGivesThePeriod) {
  temp_dir dir;
  // 20 periods of 147 samples, taken as a recording.
  bytes one = one_period_wav(147, 5);
  std::vector<int16_t> samples;
  for (int r = 0; r < 20; ++r) {
    // Skips the first 44 bytes and rebuilds each 16-bit sample from its low byte and its high
    // byte. This repeats the same 147-sample period 20 times, for 2940 samples.
    for (std::size_t i = 44; i < one.size(); i += 2) samples.push_back(static_cast<int16_t>(one[i] | one[i + 1] << 8));
  }
  write_file(dir.file("in.wav"), wav_builder::pcm16(samples).bytes());
  // With --auto the period is found from the samples rather than taken as the whole file.
  const program_result json = run_partigen({"--auto", "--json", "-t5", "in.wav"}, dir.path());
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json report = nlohmann::json::parse(json.out);
  // The detected period must match the repeat length to within 1e-6 samples.
  EXPECT_NEAR(report.at("period").at("samples").get<double>(), 147.0, 1e-6);
  EXPECT_EQ(report.at("period").at("note"), "D4");
  // The file from wav_builder is read by the general reader, while one_period_wav's file in the
  // test above went through the canonical one.
  EXPECT_EQ(report.at("format").at("reader"), "general");
  EXPECT_EQ(json_levels(report), (std::vector<int>{127, 120, 115, 112, 109}));
}

TEST(CliBatch, OutNamesTheResynthesisAnywhere) {
  temp_dir dir;
  temp_dir elsewhere;
  write_file(dir.file("in.wav"), one_period_wav(64, 3));
  const std::string target = elsewhere.file("tone.wav");
  // The target lies in another temporary folder, so --out is not limited to the working folder.
  const program_result result = run_partigen({"-t3", "--out=" + target, "in.wav"}, dir.path());
  EXPECT_EQ(result.status, 0);
  // A 44-byte header plus 128 data bytes, which is two bytes for each of the 64 frames.
  EXPECT_EQ(fs::file_size(target), 44u + 128u);
  // With --out, the default out.wav is not written as well.
  EXPECT_FALSE(fs::exists(dir.path() / "out.wav"));

  // Each case gives a name, the files to lay out, the arguments, and the expected status, standard
  // output and standard error. The first case still prints its table before failing to write, with
  // status 10. The other two lay out no file at all, so their status 21 and empty output show that
  // the option is refused before any input is opened.
  expect_cli({{"a folder that is not there", {{"in.wav", one_period_wav(64, 3)}}, {"-t1", "--out=no/such.wav", "in.wav"}, 10,
               "harmonics:\n    1:127\n",
               "could not write the resynthesis no/such.wav: No such file or directory; --out=FILE writes it elsewhere\n"},
              {"an empty name", {}, {"--out=", "in.wav"}, 21, "", "--out=: needs a file name, as in --out=tone.wav\n"},
              {"{name} without --each", {}, {"--out=res/{name}.wav", "in.wav"}, 21, "",
               "--out=res/{name}.wav: {name} stands for each input's name with --each; for one input, name the file, "
               "as in --out=tone.wav\n"}});
}

TEST(CliBatch, PlotDrawsTheRunBesideItsOtherOutputs) {
  temp_dir dir;
  write_file(dir.file("in.wav"), one_period_wav(64, 3));
  const program_result json = run_partigen({"-t3", "--json", "--plot=run.svg", "in.wav"}, dir.path());
  ASSERT_EQ(json.status, 0) << json.err;
  // The picture is listed after the resynthesis.
  EXPECT_EQ(nlohmann::json::parse(json.out).at("files"), nlohmann::json::parse(R"(["out.wav", "run.svg"])"));
  const bytes svg = read_file(dir.file("run.svg"));
  const std::string text(svg.begin(), svg.end());
  EXPECT_NE(text.find("<svg"), std::string::npos);
  // With 64 frames the caption reads samples 0 to 63, the whole file taken as one period.
  EXPECT_NE(text.find("in.wav: samples 0 to 63 as one period"), std::string::npos);
  // No number in the drawing was printed as NaN.
  EXPECT_EQ(text.find("nan"), std::string::npos);

  // These fail the same way as for --out. A missing folder gives status 10 after the table. An
  // empty name, or a {name} pattern without --each, is refused with 21 before any input is read.
  expect_cli({{"a plot that cannot be written", {{"in.wav", one_period_wav(64, 3)}}, {"-t1", "--plot=no/run.svg", "in.wav"}, 10,
               "harmonics:\n    1:127\n",
               "could not write the picture no/run.svg: No such file or directory; --plot=FILE writes it elsewhere\n"},
              {"an empty plot name", {}, {"--plot=", "in.wav"}, 21, "", "--plot=: needs a file name, as in --plot=tone.svg\n"},
              {"{name} without --each", {}, {"--auto", "--plot={name}.svg", "in.wav"}, 21, "",
               "--plot={name}.svg: {name} stands for each input's name with --each; for one input, name the file, "
               "as in --plot=tone.svg\n"}});
}

}  // namespace
