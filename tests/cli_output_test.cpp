/*
 * Runs the built program on small WAV files in a temporary folder and checks what it leaves
 * behind: the resynthesis out.wav, the patched ka1 file, the harmonic table on standard output and
 * the messages on standard error with the exit status. expect_cli takes a cli_case of name, input
 * files, arguments, status, expected output and expected errors, writes the files into the folder
 * and compares all of them. The output failures all end with status 10, but the other output is
 * still written, and when several fail their messages come out in the order the writers run:
 * out.wav first, then the ka1 file.
 */
#include "support/cli_case.hpp"
#include "support/ka1_oracle.hpp"
#include "support/wav_builder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

using namespace partigen;

namespace {

using bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// One cycle of four samples, peaking at 1000: with -t1 its only harmonic reads level 127.
const bytes sine = wav_builder::pcm16({0, 1000, 0, -1000}).bytes();

// A tone with several harmonics at distinct levels, 64 samples long.
bytes rich_tone() {
  std::vector<int16_t> samples;
  for (int i = 0; i < 64; ++i) {
    double v = 0;
    // Harmonic h completes h cycles in 64 samples, with amplitude 9000/h² and a phase of h
    // radians. The amplitudes add up to at most 9000·π²/6, about 14804, so the sum always fits in
    // int16.
    for (int h = 1; h <= 20; ++h) v += 9000.0 / (h * h) * std::sin(6.283185307179586 * h * i / 64 + h);
    samples.push_back(static_cast<int16_t>(v));
  }
  return wav_builder::pcm16(samples).bytes();
}

TEST(CliOutput, ResynthesisIsSixteenBitMonoAt44100WithOneSamplePerInputSample) {
  temp_dir dir;
  expect_cli({"one cycle", {{"in.wav", sine}}, {"-t1", "in.wav"}, 0, "harmonics:\n    1:127\n", ""}, dir);
  // The quiet input comes back as the same four samples, raised to full scale: its peaks of 1000
  // become 32767.
  EXPECT_EQ(read_file(dir.file("out.wav")), wav_builder::pcm16({0, 32767, 0, -32767}).bytes());

  // 8-bit input at another rate, two samples per point: 16 samples out, not 8.
  temp_dir eight;
  // Unsigned 8-bit samples centred on 128, so 200 and 56 are +72 and -72. Each value is held for
  // two samples, which gives a period of four.
  wav_builder input = wav_builder::pcm8({200, 200, 56, 56, 200, 200, 56, 56, 200, 200, 56, 56, 200, 200, 56, 56});
  input.samples_per_sec = 22050;
  write_file(eight.file("in.wav"), input.bytes());
  ASSERT_EQ(run_partigen({"-q2", "-t4", "in.wav"}, eight.path()).status, 0);
  const bytes out = read_file(eight.file("out.wav"));
  // Sixteen 16-bit samples take 32 bytes after the 44-byte header. Half that length would mean one
  // sample per summed point instead of one per input sample.
  ASSERT_EQ(out.size(), 44u + 32u);
  // Only the header is compared. It is built with the builder's defaults, so it checks that the
  // 22050 Hz, 8-bit input still gives a 16-bit mono file at 44100 that holds 16 samples.
  wav_builder expected_header = wav_builder::pcm16(std::vector<int16_t>(16, 0));
  const bytes header = expected_header.bytes();
  EXPECT_TRUE(std::equal(header.begin(), header.begin() + 44, out.begin()));
}

TEST(CliOutput, AnalysingOutWavIsRefusedBeforeItIsReplaced) {
  temp_dir dir;
  write_file(dir.file("out.wav"), sine);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-t1", "out.wav"}, std::vector<std::string>{"--auto", "out.wav"}}) {
    SCOPED_TRACE(args.front());
    const program_result run = run_partigen(args, dir.path());
    // Status 10 comes with nothing on standard output and out.wav left byte for byte as it was, so
    // the refusal happens before any analysis output or write.
    EXPECT_EQ(run.status, 10);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "the resynthesis out.wav is also the input out.wav: nothing was written\n");
    EXPECT_EQ(read_file(dir.file("out.wav")), sine);
  }
  // A missing out.wav is a missing input, as ever.
  fs::remove(dir.file("out.wav"));
  // Status 2 is the missing-input status, not the out.wav refusal.
  EXPECT_EQ(run_partigen({"out.wav"}, dir.path()).status, 2);
}

TEST(CliOutput, Ka1PatchMatchesTheTable) {
  for (const int trunc : {16, 64, 100}) {
    SCOPED_TRACE(trunc);
    temp_dir dir;
    bytes ka1(1100);
    // The cast wraps i·13+1 modulo 256, so neighbouring bytes always differ and a byte written at
    // the wrong offset would show.
    for (std::size_t i = 0; i < ka1.size(); ++i) ka1[i] = static_cast<uint8_t>(i * 13 + 1);
    write_file(dir.file("in.wav"), rich_tone());
    write_file(dir.file("voice.ka1"), ka1);
    const program_result result = run_partigen({"-t" + std::to_string(trunc), "in.wav", "voice.ka1"}, dir.path());
    EXPECT_EQ(result.status, 0);
    // With more than 64 rows the table still lists all of them, but only 64 go into the ka1 file,
    // and a warning says so.
    EXPECT_EQ(result.err, trunc > 64 ? "only the first 64 harmonics will be written to the ka1 file\n" : "");
    const std::vector<int> levels = table_levels(result.out);
    ASSERT_EQ(levels.size(), static_cast<std::size_t>(trunc));
    const bytes patched = read_file(dir.file("voice.ka1"));
    ASSERT_EQ(patched.size(), ka1.size());
    EXPECT_EQ(patched, expected_ka1_patch(ka1, levels));
  }
}

TEST(CliOutput, OutputFailuresEndWithStatus10AfterTheOtherFileIsWritten) {
  const std::string table = "harmonics:\n    1:127\n";
  // 1060 bytes is the least a ka1 file may hold, as the long-option messages below say.
  const bytes ka1(1060, 0);

  {  // A ka1 file that does not exist is not created; out.wav is written.
    temp_dir dir;
    expect_cli({"missing ka1", {{"in.wav", sine}}, {"-t1", "in.wav", "none.ka1"}, 10, table,
                "could not open ka1 file\n"},
               dir);
    EXPECT_FALSE(fs::exists(dir.path() / "none.ka1"));
    // 52 bytes is the 44-byte header plus four 16-bit samples.
    EXPECT_EQ(fs::file_size(dir.path() / "out.wav"), 52u);
  }
  {  // A short ka1 file is left as it was, and gets no other message.
    temp_dir dir;
    // One byte short of the 1060 a ka1 file needs.
    const bytes short_ka1(1059, 3);
    std::vector<int> levels(100, 0);
    levels[0] = levels[2] = 127;  // bin 3 of four mirrors bin 1
    expect_cli({"short ka1", {{"in.wav", sine}, {"x.ka1", short_ka1}}, {"-t100", "in.wav", "x.ka1"}, 10,
                table_of(levels), "ka1 file too short, not patched\n"},
               dir);
    EXPECT_EQ(read_file(dir.file("x.ka1")), short_ka1);
  }
  {  // out.wav cannot be created: the ka1 file is patched all the same.
    temp_dir dir;
    fs::create_directory(dir.path() / "out.wav");
    expect_cli({"out.wav is a directory", {{"in.wav", sine}, {"x.ka1", ka1}}, {"-t1", "in.wav", "x.ka1"}, 10, table,
                "could not write out.wav\n"},
               dir);
    // The ka1 file started as all zeros and the only level in the table is 127, so reading 127 at
    // byte 291 shows that the patch ran.
    EXPECT_EQ(read_file(dir.file("x.ka1"))[291], 127);
  }
  {  // The disk fills half way through out.wav: the old out.wav stays as it was, and no partial file is left.
    temp_dir dir;
    const std::vector<int16_t> period(1000, 0);
    write_file(dir.file("in.wav"), wav_builder::pcm16(period).bytes());
    write_file(dir.file("out.wav"), {'o', 'l', 'd'});
    process_setup full_disk;
    // 1000 samples take 2000 bytes plus the 44-byte header. A 1500-byte limit makes the write fail
    // part way through.
    full_disk.file_size_limit = 1500;  // out.wav needs 2044 bytes
    const program_result result = run_partigen({"-t1", "in.wav"}, dir.path(), full_disk);
    EXPECT_EQ(result.status, 10);
    EXPECT_EQ(result.out, "harmonics:\n    1:  0\n");
    EXPECT_EQ(result.err, "could not write out.wav\n");
    EXPECT_EQ(read_file(dir.file("out.wav")), bytes({'o', 'l', 'd'}));
    // Only in.wav and the old out.wav may remain. A third entry would be the half-written file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 2) << "a partial file was left behind";
  }
  {  // Both fail: each message once, in the order the writers run.
    temp_dir dir;
    fs::create_directory(dir.path() / "out.wav");
    expect_cli({"both", {{"in.wav", sine}}, {"-t1", "in.wav", "none.ka1"}, 10, table,
                "could not write out.wav\ncould not open ka1 file\n"},
               dir);
  }
}

TEST(CliOutput, WithALongOptionOutputFailuresNameTheFileTheReasonAndWhatToDo) {
  const std::string table = "harmonics:\n    1:127\n";
  std::vector<cli_case> cases = {
      {"missing ka1", {{"in.wav", sine}}, {"--any-wav", "-t1", "in.wav", "none.ka1"}, 10, table,
       "could not open the ka1 file none.ka1: No such file or directory; a ka1 file is patched, never created: copy "
       "one first, as in cp examples/blank.ka1 none.ka1\n"},
      {"short ka1", {{"in.wav", sine}, {"x.ka1", bytes(1000, 0x80)}}, {"--any-wav", "-t1", "in.wav", "x.ka1"}, 10, table,
       "the ka1 file x.ka1 holds 1000 bytes, fewer than the 1060 of a ka1 file: not patched\n"},
      {"a folder as the ka1 file", {{"in.wav", sine}}, {"--any-wav", "-t1", "in.wav", "folder"}, 10, table,
       "could not open the ka1 file folder: Is a directory; name a ka1 file, not a folder\n"},
      {"the resynthesis over a folder", {{"in.wav", sine}}, {"--any-wav", "-t1", "--out=folder", "in.wav"}, 10, table,
       "could not write the resynthesis folder: Is a directory; --out=FILE writes it elsewhere\n"},
  };
  for (const cli_case& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    // The folder is created in every case, so the two folder cases find it there and the others
    // simply ignore it.
    fs::create_directory(dir.path() / "folder");
    expect_cli(c, dir);
    EXPECT_FALSE(fs::exists(dir.path() / "none.ka1"));
  }
}

TEST(CliOutput, AFailedWriteOfStandardOutputEndsWithStatus10AfterBothFilesAreWritten) {
  temp_dir dir;
  const bytes ka1(1060, 0);
  write_file(dir.file("in.wav"), sine);
  write_file(dir.file("x.ka1"), ka1);
  process_setup full_stdout;
  // On Linux, every write to /dev/full fails as if the disk were full, so the table cannot reach
  // standard output.
  full_stdout.stdout_path = "/dev/full";
  const program_result result = run_partigen({"-t1", "in.wav", "x.ka1"}, dir.path(), full_stdout);
  EXPECT_EQ(result.status, 10);
  EXPECT_EQ(result.err, "could not write standard output\n");
  EXPECT_EQ(fs::file_size(dir.path() / "out.wav"), 52u);
  EXPECT_EQ(read_file(dir.file("x.ka1"))[291], 127);

  // An earlier failure keeps its own status; the lost listing is still told.
  wav_builder no_data = wav_builder::pcm16({0});
  // With the chunk after fmt tagged LIST, the file fails to read and the program exits with status
  // 5. That status is kept, and the lost output still gets its own message after it.
  no_data.data_tag = "LIST";
  write_file(dir.file("bad.wav"), no_data.bytes());
  const program_result early = run_partigen({"-v", "bad.wav"}, dir.path(), full_stdout);
  EXPECT_EQ(early.status, 5);
  EXPECT_EQ(early.err, "the data chunk isn't right after the format chunk ... bummer\ncould not write standard output\n");
}

TEST(CliOutput, ASymbolicLinkNamedOutWavIsReplacedNotWrittenThrough) {
  temp_dir dir;
  write_file(dir.file("in.wav"), sine);
  // out.wav starts as a link to the input. Writing through the link would overwrite in.wav, so the
  // test checks that in.wav is unchanged and that out.wav becomes a regular file.
  fs::create_symlink("in.wav", dir.path() / "out.wav");
  expect_cli({"out.wav links to the input", {}, {"-t1", "in.wav"}, 0, "harmonics:\n    1:127\n", ""}, dir);
  EXPECT_EQ(read_file(dir.file("in.wav")), sine);
  EXPECT_FALSE(fs::is_symlink(dir.path() / "out.wav"));
  EXPECT_EQ(fs::file_size(dir.path() / "out.wav"), 52u);
}

}  // namespace
