// The outputs for scripts: --json, --out and --each, run as the built program.
#include "support/cli_case.hpp"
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

// The levels of "harmonics" in a JSON report.
std::vector<int> json_levels(const nlohmann::json& report) {
  std::vector<int> levels;
  for (const auto& h : report.at("harmonics")) {
    EXPECT_EQ(h.at("harmonic").get<int>(), static_cast<int>(levels.size()) + 1);
    levels.push_back(h.at("level").get<int>());
  }
  return levels;
}

TEST(CommandLine, JsonReportsWhatTheTableShowsAndMore) {
  temp_dir dir;
  write_file(dir.file("in.wav"), one_period_wav(200, 12));
  write_file(dir.file("x.ka1"), bytes(1060, 0));
  const program_result text = run_partigen({"-t70", "in.wav", "x.ka1"}, dir.path());
  const program_result json = run_partigen({"-t70", "--json", "in.wav", "x.ka1"}, dir.path());
  ASSERT_EQ(text.status, 0);
  ASSERT_EQ(json.status, 0);
  EXPECT_EQ(json.err, text.err);  // the warning for more than 64 harmonics
  ASSERT_EQ(json.out.back(), '\n');
  ASSERT_EQ(json.out.find('\n'), json.out.size() - 1) << "one line";
  const nlohmann::json report = nlohmann::json::parse(json.out);
  EXPECT_EQ(json_levels(report), table_levels(text.out));
  EXPECT_EQ(report.at("input"), "in.wav");
  EXPECT_EQ(report.at("status"), 0);
  EXPECT_EQ(report.at("format").at("reader"), "canonical");
  EXPECT_EQ(report.at("format").at("sample_rate"), 44100);
  EXPECT_EQ(report.at("format").at("frames"), 200);
  EXPECT_EQ(report.at("stretch").at("first"), 0.0);
  EXPECT_EQ(report.at("stretch").at("last"), 199.0);
  EXPECT_EQ(report.at("stretch").at("quant"), 1);
  EXPECT_TRUE(report.at("period").is_null());
  EXPECT_EQ(report.at("points"), 200);
  // Harmonic 1 and its mirror bin are the strongest: the peak is one of them.
  EXPECT_NEAR(report.at("harmonics").at(0).at("magnitude").get<double>(), report.at("peak").get<double>(), 1e-6);
  EXPECT_EQ(report.at("files"), nlohmann::json::parse(R"(["out.wav", "x.ka1"])"));
  EXPECT_EQ(report.at("messages"), nlohmann::json::parse(R"(["only the first 64 harmonics will be written to the ka1 file"])"));
}

TEST(CommandLine, JsonOfARecordingGivesThePeriod) {
  temp_dir dir;
  // 20 periods of 147 samples, taken as a recording.
  bytes one = one_period_wav(147, 5);
  std::vector<int16_t> samples;
  for (int r = 0; r < 20; ++r) {
    for (std::size_t i = 44; i < one.size(); i += 2) samples.push_back(static_cast<int16_t>(one[i] | one[i + 1] << 8));
  }
  write_file(dir.file("in.wav"), wav_builder::pcm16(samples).bytes());
  const program_result json = run_partigen({"--auto", "--json", "-t5", "in.wav"}, dir.path());
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json report = nlohmann::json::parse(json.out);
  EXPECT_NEAR(report.at("period").at("samples").get<double>(), 147.0, 1e-6);
  EXPECT_EQ(report.at("period").at("note"), "D4");
  EXPECT_EQ(report.at("format").at("reader"), "general");
  EXPECT_EQ(json_levels(report), (std::vector<int>{127, 120, 115, 112, 109}));
}

TEST(CommandLine, OutNamesTheResynthesisAnywhere) {
  temp_dir dir;
  temp_dir elsewhere;
  write_file(dir.file("in.wav"), one_period_wav(64, 3));
  const std::string target = elsewhere.file("tone.wav");
  const program_result result = run_partigen({"-t3", "--out=" + target, "in.wav"}, dir.path());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(fs::file_size(target), 44u + 128u);
  EXPECT_FALSE(fs::exists(dir.path() / "out.wav"));

  expect_cli({{"a folder that is not there", {{"in.wav", one_period_wav(64, 3)}}, {"-t1", "--out=no/such.wav", "in.wav"}, 10,
               "harmonics:\n    1:127\n", "could not write no/such.wav\n"},
              {"an empty name", {}, {"--out=", "in.wav"}, 21, "", "--out=: needs a file name, as in --out=tone.wav\n"}});
}

TEST(CommandLine, EachRunsEveryInputAndEndsWithTheWorstStatus) {
  temp_dir dir;
  write_file(dir.file("good.wav"), one_period_wav(64, 3));
  write_file(dir.file("broken.wav"), {'R', 'I', 'F', 'F', 0, 0});
  fs::create_directory(dir.path() / "res");
  const program_result text =
      run_partigen({"-t3", "--out=res/{name}.wav", "--each", "good.wav", "missing.wav", "broken.wav"}, dir.path());
  const std::string table = "harmonics:\n    1:127    2:120    3:115\n";
  EXPECT_EQ(text.status, 3);
  EXPECT_EQ(text.out, "file: good.wav\n" + table + "file: missing.wav\nfile: broken.wav\n");
  EXPECT_EQ(text.err, "missing.wav: could not open missing.wav: No such file or directory\nbroken.wav: this file doesn't look like a .wav\n");
  EXPECT_EQ(fs::file_size(dir.path() / "res" / "good.wav"), 44u + 128u);
  EXPECT_FALSE(fs::exists(dir.path() / "res" / "broken.wav"));

  const program_result json = run_partigen({"-t3", "--json", "--each", "good.wav", "missing.wav"}, dir.path());
  EXPECT_EQ(json.status, 2);
  const std::size_t first_line = json.out.find('\n');
  ASSERT_NE(first_line, std::string::npos);
  const nlohmann::json good = nlohmann::json::parse(json.out.substr(0, first_line));
  const nlohmann::json missing = nlohmann::json::parse(json.out.substr(first_line + 1));
  EXPECT_EQ(json_levels(good), (std::vector<int>{127, 120, 115}));
  EXPECT_EQ(good.at("files"), nlohmann::json::parse(R"(["good.out.wav"])"));
  EXPECT_EQ(missing.at("status"), 2);
  EXPECT_EQ(missing.at("messages"), nlohmann::json::parse(R"(["could not open missing.wav: No such file or directory"])"));
  EXPECT_TRUE(missing.at("harmonics").empty());

  expect_cli({{"nothing after --each", {}, {"--each"}, 21, "", "--each: name the input files after it\n"},
              {"one --out for all", {}, {"--out=x.wav", "--each", "a.wav"}, 21, "",
               "--out=x.wav: with --each, the name needs {name}, as in --out=res/{name}.wav\n"},
              {"-v with --json", {}, {"-v", "--json", "a.wav"}, 21, "", "--json: the listings of -v cannot go with it\n"}});
}

// Inputs analysed side by side are reported as if one came after another:
// the same text, in the order given, the same status and the same files.
TEST(CommandLine, EachGivesTheSameReportsWhateverTheNumberOfJobs) {
  temp_dir dir;
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "in" + std::to_string(i) + ".wav";
    if (i % 13 == 5) {
      write_file(dir.file(name), {'R', 'I', 'F', 'F', 0, 0});
    } else if (i % 13 != 9) {  // those are missing
      write_file(dir.file(name), one_period_wav(64 + 7 * i, 1 + i % 5));
    }
    names.push_back(name);
  }
  // Each run writes into res/, which is then kept under another name.
  const auto run = [&](const std::string& jobs, bool json, const std::string& kept) {
    fs::create_directory(dir.path() / "res");
    std::vector<std::string> args{"-t6", "--out=res/{name}.wav"};
    if (!jobs.empty()) args.push_back(jobs);
    if (json) args.push_back("--json");
    args.push_back("--each");
    args.insert(args.end(), names.begin(), names.end());
    const program_result result = run_partigen(args, dir.path());
    fs::remove_all(dir.path() / kept);
    fs::rename(dir.path() / "res", dir.path() / kept);
    return result;
  };
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "--json" : "text");
    const program_result one = run("--jobs=1", json, "one");
    EXPECT_EQ(one.status, 3);
    for (const std::string& jobs : {std::string("--jobs=3"), std::string()}) {
      const program_result many = run(jobs, json, "many");
      EXPECT_EQ(many.status, one.status);
      EXPECT_EQ(many.out, one.out);
      EXPECT_EQ(many.err, one.err);
      for (const std::string& name : names) {
        const fs::path written = fs::path(name).stem().string() + ".wav";
        const fs::path first = dir.path() / "one" / written;
        const fs::path again = dir.path() / "many" / written;
        ASSERT_EQ(fs::exists(first), fs::exists(again)) << name;
        if (fs::exists(first)) {
          EXPECT_EQ(read_file(again.string()), read_file(first.string())) << name;
        }
      }
    }
  }
  expect_cli({{"no jobs", {}, {"--jobs=0", "--each", "a.wav"}, 21, "",
               "--jobs=0: needs a number of inputs to analyse at once from 1 to 256, as in --jobs=4\n"},
              {"too many jobs", {}, {"--jobs=257", "--each", "a.wav"}, 21, "",
               "--jobs=257: needs a number of inputs to analyse at once from 1 to 256, as in --jobs=4\n"},
              {"no number", {}, {"--jobs", "--each", "a.wav"}, 21, "",
               "--jobs: needs a number of inputs to analyse at once from 1 to 256, as in --jobs=4\n"}});
}

// Threads that cannot be had (here: no memory for their stacks) leave the
// work to those that could, with the same reports.
TEST(CommandLine, EachRunsOnWithFewerThreadsThanAsked) {
#ifdef PARTIGEN_SANITIZE
  GTEST_SKIP() << "the sanitizers need more address space than the limit allows";
#endif
  temp_dir dir;
  std::vector<std::string> args{"-t4", "--out={name}.out.wav", "--jobs=256", "--each"};
  for (int i = 0; i < 12; ++i) {
    write_file(dir.file("in" + std::to_string(i) + ".wav"), one_period_wav(100 + i, 4));
    args.push_back("in" + std::to_string(i) + ".wav");
  }
  process_setup little_memory;
  little_memory.address_space_limit = 64L << 20;  // room for a few 8 MB thread stacks, not for 255
  const program_result limited = run_partigen(args, dir.path(), little_memory);
  args[2] = "--jobs=1";
  const program_result alone = run_partigen(args, dir.path());
  EXPECT_EQ(limited.status, 0) << limited.err;
  EXPECT_EQ(limited.out, alone.out);
  EXPECT_EQ(limited.err, "");
}

// A file name that is not UTF-8 neither aborts the batch nor breaks a
// JSON line: the bad byte reads as U+FFFD, and input_bytes gives the name
// byte for byte.
TEST(CommandLine, JsonReportsEveryFileNameThatParses) {
  temp_dir dir;
  const std::string bad_name = "bad\xff.wav";
  write_file(dir.file(bad_name), one_period_wav(64, 3));
  write_file(dir.file("good.wav"), one_period_wav(64, 3));
  const program_result result = run_partigen({"-t1", "--json", "--each", bad_name, "good.wav"}, dir.path());
  EXPECT_EQ(result.status, 0) << result.err;
  const std::size_t first_line = result.out.find('\n');
  ASSERT_NE(first_line, std::string::npos);
  const nlohmann::json bad = nlohmann::json::parse(result.out.substr(0, first_line));
  const nlohmann::json good = nlohmann::json::parse(result.out.substr(first_line + 1));
  EXPECT_EQ(bad.at("input"), "bad\xef\xbf\xbd.wav");
  EXPECT_EQ(bad.at("input_bytes"), "626164ff2e776176");
  EXPECT_EQ(bad.at("files"), nlohmann::json::parse("[\"bad\xef\xbf\xbd.out.wav\"]"));
  EXPECT_EQ(json_levels(bad), (std::vector<int>{127}));
  EXPECT_TRUE(fs::exists(dir.path() / "bad\xff.out.wav"));
  EXPECT_EQ(good.at("input"), "good.wav");
  EXPECT_FALSE(good.contains("input_bytes"));
}

// A run that runs out of memory ends with status 6 and a message, and the
// inputs after it still run (a failure at every allocation in turn is
// tested in-process). Here the program runs out for real: a 64 MB
// recording (a sparse file, no disk) cannot be mapped or read within an
// address space of 40 MB.
TEST(CommandLine, EachGoesOnAfterAnInputThatRunsOutOfMemory) {
#ifdef PARTIGEN_SANITIZE
  GTEST_SKIP() << "the sanitizers need more address space than the limit allows";
#endif
  temp_dir dir;
  std::vector<int16_t> samples(8000);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(8000 * std::sin(static_cast<double>(i) / 16.0));
  write_file(dir.file("small.wav"), wav_builder::pcm16(samples).bytes());
  wav_builder big = wav_builder::pcm16({});
  big.data_size = 64U << 20;
  write_file(dir.file("big.wav"), big.bytes());
  fs::resize_file(dir.path() / "big.wav", 44 + (64U << 20));
  process_setup little_memory;
  little_memory.address_space_limit = 40L << 20;
  const program_result limited =
      run_partigen({"-t2", "--auto", "--jobs=1", "--each", "big.wav", "small.wav"}, dir.path(), little_memory);
  EXPECT_EQ(limited.status, 6);
  EXPECT_EQ(limited.err, "big.wav: could not allocate memory for the input file\n");
  EXPECT_EQ(limited.out.substr(0, 29), "file: big.wav\nfile: small.wav");
  EXPECT_TRUE(fs::exists(dir.path() / "small.out.wav"));
  EXPECT_FALSE(fs::exists(dir.path() / "big.out.wav"));
}

TEST(CommandLine, PlotDrawsTheRunBesideItsOtherOutputs) {
  temp_dir dir;
  write_file(dir.file("in.wav"), one_period_wav(64, 3));
  const program_result json = run_partigen({"-t3", "--json", "--plot=run.svg", "in.wav"}, dir.path());
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(nlohmann::json::parse(json.out).at("files"), nlohmann::json::parse(R"(["out.wav", "run.svg"])"));
  const bytes svg = read_file(dir.file("run.svg"));
  const std::string text(svg.begin(), svg.end());
  EXPECT_NE(text.find("<svg"), std::string::npos);
  EXPECT_NE(text.find("in.wav: samples 0 to 63 as one period"), std::string::npos);
  EXPECT_EQ(text.find("nan"), std::string::npos);

  expect_cli({{"a plot that cannot be written", {{"in.wav", one_period_wav(64, 3)}}, {"-t1", "--plot=no/run.svg", "in.wav"}, 10,
               "harmonics:\n    1:127\n", "could not write no/run.svg\n"},
              {"an empty plot name", {}, {"--plot=", "in.wav"}, 21, "", "--plot=: needs a file name, as in --plot=tone.svg\n"}});
}

}  // namespace
