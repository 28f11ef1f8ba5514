// --each: several inputs in one run, analysed side by side and reported
// as if one came after another, run as the built program. These are the
// tests the ThreadSanitizer build runs (their ctest label is "each").
#include "support/cli_case.hpp"
#include "support/json_levels.hpp"
#include "support/wav_builder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using namespace partigen;

namespace {

using bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// Two one-period tones of different lengths, 64 and 80 frames, for the tests that need two inputs.
const bytes a_tone = one_period_wav(64, 3);
const bytes b_tone = one_period_wav(80, 2);

TEST(CliEach, RunsEveryInputAndEndsWithTheWorstStatus) {
  temp_dir dir;
  write_file(dir.file("good.wav"), one_period_wav(64, 3));
  // Six bytes that begin like a RIFF header and stop there.
  write_file(dir.file("broken.wav"), {'R', 'I', 'F', 'F', 0, 0});
  // --out=res/{name}.wav writes into res, which is made here beforehand; a missing folder is an
  // error for --out, as the batch tests show.
  fs::create_directory(dir.path() / "res");
  const program_result text =
      run_partigen({"-t3", "--out=res/{name}.wav", "--each", "good.wav", "missing.wav", "broken.wav"}, dir.path());
  const std::string table = "harmonics:\n    1:127    2:120    3:115\n";
  // missing.wav ends with status 2, as the JSON run below shows, and broken.wav ends with 3. The
  // run ends with the larger of the two, 3.
  EXPECT_EQ(text.status, 3);
  // Every input gets its "file:" line on standard output, even one that fails, and only good.wav
  // has a table. Each failure's message goes to standard error, prefixed with its input's name.
  EXPECT_EQ(text.out, "file: good.wav\n" + table + "file: missing.wav\nfile: broken.wav\n");
  EXPECT_EQ(text.err, "missing.wav: could not open missing.wav: No such file or directory\nbroken.wav: this file doesn't look like a .wav\n");
  // {name} becomes the input's stem, so good.wav's resynthesis is res/good.wav. It has the same
  // 172 bytes as the 64-frame tone in the batch tests.
  EXPECT_EQ(fs::file_size(dir.path() / "res" / "good.wav"), 44u + 128u);
  EXPECT_FALSE(fs::exists(dir.path() / "res" / "broken.wav"));

  // Without --out, each input's resynthesis is named after its stem, so good.wav gives
  // good.out.wav.
  const program_result json = run_partigen({"-t3", "--json", "--each", "good.wav", "missing.wav"}, dir.path());
  EXPECT_EQ(json.status, 2);
  // There is one JSON line per input, in the order given, so the output is split at the first
  // newline.
  const std::size_t first_line = json.out.find('\n');
  ASSERT_NE(first_line, std::string::npos);
  const nlohmann::json good = nlohmann::json::parse(json.out.substr(0, first_line));
  const nlohmann::json missing = nlohmann::json::parse(json.out.substr(first_line + 1));
  EXPECT_EQ(json_levels(good), (std::vector<int>{127, 120, 115}));
  EXPECT_EQ(good.at("files"), nlohmann::json::parse(R"(["good.out.wav"])"));
  EXPECT_EQ(missing.at("status"), 2);
  EXPECT_EQ(missing.at("messages"), nlohmann::json::parse(R"(["could not open missing.wav: No such file or directory"])"));
  // A failed input still has its report, with a status, a message and an empty harmonics list.
  EXPECT_TRUE(missing.at("harmonics").empty());

  // All three are refused while the options are parsed, with status 21. A --out without {name}
  // would send every input's resynthesis to one file. -v with --json is refused even for a single
  // input.
  expect_cli({{"nothing after --each", {}, {"--each"}, 21, "", "--each: name the input files after it\n"},
              {"one --out for all", {}, {"--out=x.wav", "--each", "a.wav"}, 21, "",
               "--out=x.wav: with --each, the name needs {name}, as in --out=res/{name}.wav\n"},
              {"-v with --json", {}, {"-v", "--json", "a.wav"}, 21, "", "--json: the listings of -v cannot go with it\n"}});
}

// Inputs analysed side by side are reported as if one came after another:
// the same text, in the order given, the same status and the same files.
TEST(CliEach, GivesTheSameReportsWhateverTheNumberOfJobs) {
  temp_dir dir;
  std::vector<std::string> names;
  // Of the 40 inputs, those with i % 13 == 5 (5, 18, 31) are broken and those with i % 13 == 9 (9,
  // 22, 35) are missing. The other 34 are tones of 64 + 7i frames, so no two of them have the same
  // length.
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
    // res is made anew for each run, because the previous run's res was renamed away.
    fs::create_directory(dir.path() / "res");
    std::vector<std::string> args{"-t6", "--out=res/{name}.wav"};
    // An empty string leaves --jobs out, so the default number of jobs is used.
    if (!jobs.empty()) args.push_back(jobs);
    if (json) args.push_back("--json");
    args.push_back("--each");
    args.insert(args.end(), names.begin(), names.end());
    const program_result result = run_partigen(args, dir.path());
    // rename cannot replace a folder that is not empty, so the folder kept from an earlier run is
    // removed first.
    fs::remove_all(dir.path() / kept);
    fs::rename(dir.path() / "res", dir.path() / kept);
    return result;
  };
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "--json" : "text");
    // The single-job run is the reference. The broken inputs give it status 3, as in the test
    // above.
    const program_result one = run("--jobs=1", json, "one");
    EXPECT_EQ(one.status, 3);
    // Both three jobs and the default must match the reference byte for byte, on both streams.
    for (const std::string& jobs : {std::string("--jobs=3"), std::string()}) {
      const program_result many = run(jobs, json, "many");
      EXPECT_EQ(many.status, one.status);
      EXPECT_EQ(many.out, one.out);
      EXPECT_EQ(many.err, one.err);
      for (const std::string& name : names) {
        // This is the name --out gives the file in res: {name} is the stem, so in7.wav is written
        // as res/in7.wav.
        const fs::path written = fs::path(name).stem().string() + ".wav";
        const fs::path first = dir.path() / "one" / written;
        const fs::path again = dir.path() / "many" / written;
        // The missing and broken inputs write nothing in either run, and every other input must be
        // written by both runs.
        ASSERT_EQ(fs::exists(first), fs::exists(again)) << name;
        if (fs::exists(first)) {
          EXPECT_EQ(read_file(again.string()), read_file(first.string())) << name;
        }
      }
    }
  }
  // The number of jobs must be from 1 to 256. 0, 257 and a bare --jobs with no number are all
  // refused with status 21.
  expect_cli({{"no jobs", {}, {"--jobs=0", "--each", "a.wav"}, 21, "",
               "--jobs=0: needs a number of inputs to analyse at once from 1 to 256, as in --jobs=4\n"},
              {"too many jobs", {}, {"--jobs=257", "--each", "a.wav"}, 21, "",
               "--jobs=257: needs a number of inputs to analyse at once from 1 to 256, as in --jobs=4\n"},
              {"no number", {}, {"--jobs", "--each", "a.wav"}, 21, "",
               "--jobs: needs a number of inputs to analyse at once from 1 to 256, as in --jobs=4\n"}});
}

// Threads that cannot be had (here: no memory for their stacks) leave the
// work to those that could, with the same reports.
TEST(CliEach, RunsOnWithFewerThreadsThanAsked) {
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
  // args[2] is "--jobs=256". The same inputs with one job and no memory limit give the reference
  // output.
  args[2] = "--jobs=1";
  const program_result alone = run_partigen(args, dir.path());
  EXPECT_EQ(limited.status, 0) << limited.err;
  EXPECT_EQ(limited.out, alone.out);
  // Threads that could not be started leave no message at all.
  EXPECT_EQ(limited.err, "");
}

// A file name that is not UTF-8 neither aborts the batch nor breaks a
// JSON line: the bad byte reads as U+FFFD, and input_bytes gives the name
// byte for byte.
TEST(CliEach, JsonReportsEveryFileNameThatParses) {
  temp_dir dir;
  // A lone \xff byte is never valid UTF-8.
  const std::string bad_name = "bad\xff.wav";
  write_file(dir.file(bad_name), one_period_wav(64, 3));
  write_file(dir.file("good.wav"), one_period_wav(64, 3));
  const program_result result = run_partigen({"-t1", "--json", "--each", bad_name, "good.wav"}, dir.path());
  EXPECT_EQ(result.status, 0) << result.err;
  const std::size_t first_line = result.out.find('\n');
  ASSERT_NE(first_line, std::string::npos);
  const nlohmann::json bad = nlohmann::json::parse(result.out.substr(0, first_line));
  const nlohmann::json good = nlohmann::json::parse(result.out.substr(first_line + 1));
  // The three bytes EF BF BD are U+FFFD in UTF-8, standing where \xff was.
  EXPECT_EQ(bad.at("input"), "bad\xef\xbf\xbd.wav");
  // There are two hex digits per byte of the name: 626164 for "bad", ff for the bad byte, and
  // 2e776176 for ".wav".
  EXPECT_EQ(bad.at("input_bytes"), "626164ff2e776176");
  // The listed output name also carries U+FFFD, while the file on disk keeps the raw byte.
  EXPECT_EQ(bad.at("files"), nlohmann::json::parse("[\"bad\xef\xbf\xbd.out.wav\"]"));
  EXPECT_EQ(json_levels(bad), (std::vector<int>{127}));
  EXPECT_TRUE(fs::exists(dir.path() / "bad\xff.out.wav"));
  EXPECT_EQ(good.at("input"), "good.wav");
  // input_bytes is present only for a name that needed a replacement.
  EXPECT_FALSE(good.contains("input_bytes"));
}

// A run that runs out of memory ends with status 6 and a message, and the
// inputs after it still run (a failure at every allocation in turn is
// tested in-process). Here the program runs out for real: a 64 MB
// recording (a sparse file, no disk) cannot be mapped or read within an
// address space of 40 MB.
TEST(CliEach, GoesOnAfterAnInputThatRunsOutOfMemory) {
#ifdef PARTIGEN_SANITIZE
  GTEST_SKIP() << "the sanitizers need more address space than the limit allows";
#endif
  temp_dir dir;
  std::vector<int16_t> samples(8000);
  // A sine of amplitude 8000 that advances 1/16 radian per sample. One period is 2π × 16, about
  // 100.5 samples, so the 8000 samples hold close to 80 periods.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(8000 * std::sin(static_cast<double>(i) / 16.0));
  write_file(dir.file("small.wav"), wav_builder::pcm16(samples).bytes());
  wav_builder big = wav_builder::pcm16({});
  // The header claims 64 MiB of data while holding none. resize_file then extends the file to the
  // 44 header bytes plus that size, so the claim and the file's length agree.
  big.data_size = 64U << 20;
  write_file(dir.file("big.wav"), big.bytes());
  fs::resize_file(dir.path() / "big.wav", 44 + (64U << 20));
  process_setup little_memory;
  // 40 MiB, which is less than the 64 MiB the data alone would take.
  little_memory.address_space_limit = 40L << 20;
  const program_result limited =
      run_partigen({"-t2", "--auto", "--jobs=1", "--each", "big.wav", "small.wav"}, dir.path(), little_memory);
  // Status 6 from big.wav stands for the whole run, even though small.wav succeeded.
  EXPECT_EQ(limited.status, 6);
  EXPECT_EQ(limited.err, "big.wav: could not allocate memory for the input file\n");
  // The 29 characters cover "file: big.wav\n" (14) and "file: small.wav" (15). big.wav prints its
  // header but no table, and small.wav comes right after it.
  EXPECT_EQ(limited.out.substr(0, 29), "file: big.wav\nfile: small.wav");
  EXPECT_TRUE(fs::exists(dir.path() / "small.out.wav"));
  EXPECT_FALSE(fs::exists(dir.path() / "big.out.wav"));
}

TEST(CliEach, RefusesTheLaterOfTwoInputsThatWriteOneFile) {
  // Both with one job and with three, the first input in the given order claims a name, and the
  // later inputs are refused.
  for (const char* jobs : {"--jobs=1", "--jobs=3"}) {
    SCOPED_TRACE(jobs);
    temp_dir dir;
    fs::create_directories(dir.path() / "d1");
    fs::create_directories(dir.path() / "d2");
    write_file(dir.file("d1/x.wav"), a_tone);
    write_file(dir.file("d2/x.wav"), b_tone);
    write_file(dir.file("y.wav"), b_tone);
    // The resynthesis name comes from the stem alone and goes in the working folder, so both x.wav
    // inputs would write x.out.wav. d1/x.wav claims it first, d2/x.wav and the repeat of d1/x.wav
    // are refused, and y.wav writes y.out.wav.
    const program_result result =
        run_partigen({"-t1", jobs, "--each", "d1/x.wav", "d2/x.wav", "y.wav", "d1/x.wav"}, dir.path());
    EXPECT_EQ(result.status, 10);
    // A refused input still prints its "file:" line, but no table.
    EXPECT_EQ(result.out, "file: d1/x.wav\nharmonics:\n    1:127\nfile: d2/x.wav\nfile: y.wav\nharmonics:\n    1:127\n"
                          "file: d1/x.wav\n");
    EXPECT_EQ(result.err,
              "d2/x.wav: the resynthesis x.out.wav is also the resynthesis of d1/x.wav: nothing was written\n"
              "d1/x.wav: the resynthesis x.out.wav is also the resynthesis of d1/x.wav: nothing was written\n");
    // The first one's, as a run on it alone writes it.
    temp_dir alone;
    write_file(alone.file("x.wav"), a_tone);
    ASSERT_EQ(run_partigen({"-t1", "x.wav"}, alone.path()).status, 0);
    // x.out.wav must hold d1/x.wav's tone, the same bytes as out.wav from a run of that tone
    // alone.
    EXPECT_EQ(read_file(dir.file("x.out.wav")), read_file(alone.file("out.wav")));
    EXPECT_TRUE(fs::exists(dir.path() / "y.out.wav"));
  }
}

TEST(CliEach, DrawsAPictureOfEveryInput) {
  temp_dir dir;
  write_file(dir.file("a.wav"), a_tone);
  write_file(dir.file("b.wav"), b_tone);
  // --plot={name}.svg gives each input its own picture, named after its stem.
  const program_result result = run_partigen({"-t1", "--json", "--plot={name}.svg", "--each", "a.wav", "b.wav"}, dir.path());
  EXPECT_EQ(result.status, 0) << result.err;
  std::istringstream lines(result.out);
  for (const char* name : {"a", "b"}) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    const nlohmann::json report = nlohmann::json::parse(line);
    // files lists the resynthesis, then the picture, both named from the input's stem.
    EXPECT_EQ(report.at("files"), nlohmann::json({std::string(name) + ".out.wav", std::string(name) + ".svg"}));
    const bytes picture = read_file(dir.file(std::string(name) + ".svg"));
    // Each picture names its own input.
    EXPECT_NE(std::string(picture.begin(), picture.end()).find(std::string(name) + ".wav"), std::string::npos);
  }
  // The pattern is always replaced, never taken as a literal file name.
  EXPECT_FALSE(fs::exists(dir.path() / "{name}.svg"));
}

TEST(CliEach, KeepsEveryInputsMessagesWithItsReportInOneLog) {
  for (const char* jobs : {"--jobs=1", "--jobs=3"}) {
    SCOPED_TRACE(jobs);
    temp_dir dir;
    write_file(dir.file("a.wav"), a_tone);
    write_file(dir.file("b.wav"), b_tone);
    process_setup log;
    // With one_log, both streams are captured together in out. The expected text shows that the
    // message for missing.wav falls right after that input's "file:" line and before b.wav's.
    log.one_log = true;
    const program_result result = run_partigen({"-t1", jobs, "--each", "a.wav", "missing.wav", "b.wav"}, dir.path(), log);
    // The missing input gives the run status 2.
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out,
              "file: a.wav\nharmonics:\n    1:127\nfile: missing.wav\nmissing.wav: could not open missing.wav: No such file or directory\n"
              "file: b.wav\nharmonics:\n    1:127\n");
  }
}

}  // namespace
