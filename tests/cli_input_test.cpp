/*
 * Runs partigen from the command line on made WAV files and checks exit statuses, standard output
 * and error, and the files left behind. The tests cover header failures with distinct statuses, a
 * data chunk shorter than it claims, and the verbose listing with its sample dump. They also cover
 * the checks on the stretch and the analysis size, float samples and a zero sample rate that end
 * the run, how -b, -e and -l set the stretch, and how arguments after the input are taken. pcm16
 * and float_wav build the inputs, and expect_cli runs cases given as name, files, arguments,
 * status, output and error. Failing runs are checked to leave out.wav unwritten and the ka1 file
 * unchanged.
 */
#include "support/cli_case.hpp"
#include "support/riff_builder.hpp"
#include "support/tone.hpp"
#include "support/wav_builder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

using namespace partigen;

namespace {

using bytes = std::vector<uint8_t>;

// A repeating ramp, (i % 7) * 100 - 300, stepping from -300 to 300 by 100: sample 1 is -200 and
// sample 2 is -100, as the dumps below expect.
bytes pcm16(int count) {
  std::vector<int16_t> samples;
  for (int i = 0; i < count; ++i) samples.push_back(static_cast<int16_t>((i % 7) * 100 - 300));
  return wav_builder::pcm16(samples).bytes();
}

// Returns the first size bytes of b; size must not exceed b.size().
bytes prefix(const bytes& b, std::size_t size) { return {b.begin(), b.begin() + static_cast<std::ptrdiff_t>(size)}; }

// The -v listing of the format chunk that wav_builder::pcm16 writes: mono, 44100 Hz, 2 bytes per
// frame, so 88200 bytes per second.
const std::string listing16 =
    "format chunk ...\n"
    "chunk size  : 16\n"
    "format tag  : 1\n"
    "channels    : 1\n"
    "samples/sec : 44100\n"
    "bytes/sec   : 88200\n"
    "block align : 2\n"
    "bits/sample : 16\n";

// Prefixes of a 52-byte file (a 44-byte header plus 4 samples) fail at successive stages. Under 12
// bytes the RIFF header is incomplete (status 3). From 12 to 35 bytes the 36 bytes of header and
// format chunk are not all there (status 4). At 43 bytes the format is read and listed under -v,
// but the 8-byte data header that ends at byte 44 is cut short (status 5).
TEST(CliInput, HeaderFailures) {
  wav_builder stereo = wav_builder::pcm16({1, 2, 3, 4});
  stereo.channels = 2;
  stereo.block_align = 4;
  wav_builder list_chunk = wav_builder::pcm16({1, 2});
  // Renaming the data chunk's tag leaves a LIST chunk after the format chunk, which this reader
  // refuses with status 5.
  list_chunk.data_tag = "LIST";
  const std::string not_wav = "this file doesn't look like a .wav\n";
  const std::string no_fmt = "this wave file doesn't start with a format chunk\n";
  const std::string no_data = "the data chunk isn't right after the format chunk ... bummer\n";
  const std::string unsupported = "wav file type not supported\n";
  expect_cli({
      {"empty file", {{"in.wav", {}}}, {"in.wav"}, 3, "", not_wav},
      {"text file", {{"in.wav", bytes(std::begin("hello, world\n"), std::end("hello, world\n"))}}, {"in.wav"}, 3, "",
       not_wav},
      {"11 bytes", {{"in.wav", prefix(pcm16(4), 11)}}, {"-v", "in.wav"}, 3, "", not_wav},
      {"12 bytes", {{"in.wav", prefix(pcm16(4), 12)}}, {"-v", "in.wav"}, 4, "", no_fmt},
      {"35 bytes", {{"in.wav", prefix(pcm16(4), 35)}}, {"-v", "in.wav"}, 4, "", no_fmt},
      {"43 bytes, listing first", {{"in.wav", prefix(pcm16(4), 43)}}, {"-v", "in.wav"}, 5, listing16, no_data},
      {"LIST chunk", {{"in.wav", list_chunk.bytes()}}, {"in.wav"}, 5, "", no_data},
      {"stereo", {{"in.wav", stereo.bytes()}}, {"in.wav", "x.ka1"}, 11, "", unsupported},
  });
}

TEST(CliInput, UnsupportedFormatIsListedButNothingIsWritten) {
  temp_dir dir;
  wav_builder extensible = wav_builder::pcm16({1, 2});
  extensible.format_tag = 0xFFFE;
  const bytes ka1(1060, 0x11);
  // The format tag 0xFFFE is listed as -2, its value read as a signed 16-bit number; the listing
  // reaches the data chunk before the type is refused with status 11.
  expect_cli({"extensible", {{"in.wav", extensible.bytes()}, {"x.ka1", ka1}}, {"-v", "in.wav", "x.ka1"}, 11,
              "format chunk ...\nchunk size  : 16\nformat tag  : -2\nchannels    : 1\nsamples/sec : 44100\n"
              "bytes/sec   : 88200\nblock align : 2\nbits/sample : 16\ndata chunk ...\nchunk size  : 4\n",
              "wav file type not supported\n"},
             dir);
  // The refusal comes before any output: no out.wav is created, and the ka1 file keeps every byte.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.wav"));
  EXPECT_EQ(read_file(dir.file("x.ka1")), ka1);
}

// The data chunk claims more bytes than follow. The run ends with status 7 and prints the bytes
// read, then the claimed size as a signed 32-bit number.
TEST(CliInput, DataChunkThatEndsEarly) {
  wav_builder short_data = wav_builder::pcm16(std::vector<int16_t>(50, 3));
  // 50 samples give 100 data bytes against the 200 claimed.
  short_data.data_size = 200;
  wav_builder huge_claim = wav_builder::pcm16(std::vector<int16_t>(490, 3));  // a 1024-byte file
  // 490 samples are 980 data bytes; 0x80000000 prints as -2147483648, and 0xFFFFFFFF below prints
  // as -1.
  huge_claim.data_size = 0x80000000u;
  wav_builder largest_claim = huge_claim;
  largest_claim.data_size = 0xFFFFFFFFu;
  expect_cli({
      {"200 claimed, 100 there", {{"in.wav", short_data.bytes()}}, {"in.wav"}, 7, "",
       "unexpected end of file\n100\n200\n"},
      {"2 GB claimed in 1 KB", {{"in.wav", huge_claim.bytes()}}, {"in.wav"}, 7, "",
       "unexpected end of file\n980\n-2147483648\n"},
      {"4 GB claimed", {{"in.wav", largest_claim.bytes()}}, {"in.wav"}, 7, "", "unexpected end of file\n980\n-1\n"},
  });
}

// With -v, the listing is followed by each sample of the stretch with its index, then by the
// function values the analysis takes; -t0 leaves the harmonics list empty.
TEST(CliInput, VerboseListingAndDumpOfTheStretch) {
  // The 8-bit sample 0xC8 is dumped and taken into the function as 200, and -b0 -l1 takes samples
  // 0 and 1.
  wav_builder eight = wav_builder::pcm8({0xC8, 1, 2, 3, 4, 5, 6, 7, 8});
  eight.samples_per_sec = 8000;
  // -b1 -e3 takes samples 1 to 3, including both 16-bit extremes, which reach the function
  // unchanged. In the last case, -e8 on 3 samples dumps only up to sample 2 before the stretch is
  // refused with status 9.
  expect_cli({
      {"16-bit", {{"in.wav", wav_builder::pcm16({5, -32768, 32767, 4, 9, 9, 9}).bytes()}},
       {"-v", "-b1", "-e3", "-t0", "in.wav"}, 0,
       listing16 + "data chunk ...\nchunk size  : 14\n  1:  -32768\n  2:   32767\n  3:       4\n"
                   "function:\n -32768.000000\n  32767.000000\n      4.000000\nharmonics:\n",
       ""},
      {"8-bit", {{"in.wav", eight.bytes()}}, {"-v", "-b0", "-l1", "-t0", "in.wav"}, 0,
       "format chunk ...\nchunk size  : 16\nformat tag  : 1\nchannels    : 1\nsamples/sec : 8000\n"
       "bytes/sec   : 8000\nblock align : 1\nbits/sample : 8\ndata chunk ...\nchunk size  : 9\n"
       "  0: 200\n  1:   1\nfunction:\n    200.000000\n      1.000000\nharmonics:\n",
       ""},
      {"dump shows only samples that exist", {{"in.wav", pcm16(3)}}, {"-v", "-b1", "-e8", "in.wav"}, 9,
       listing16 + "data chunk ...\nchunk size  : 6\n  1:    -200\n  2:    -100\n",
       "stretch 1 to 8 lies outside the data (3 samples)\n"},
  });
}

// Every invalid stretch or analysis size ends with status 9 before anything is written: out.wav is
// not created and the ka1 file is untouched.
TEST(CliInput, StretchChecksWriteNothing) {
  // Worked cases: with 10 samples the default end is 9, so -b20 gives 20 to 9. -l adds to the
  // begin without wrapping, as 2147483647 + 2147483647 = 4294967294 shows. The analysis points are
  // the stretch's samples divided by -q: 10 / 11 gives 0, and 4097 / 1 gives 4097.
  const struct {
    std::vector<std::string> options;
    bytes wav;
    std::string message;
  } cases[] = {
      {{"-q0"}, pcm16(10), "-q must be at least 1\n"},
      {{"-q-1", "-t5000"}, pcm16(10), "-q must be at least 1\n"},
      {{"-t4097"}, pcm16(10), "-t must be at most 4096\n"},
      {{"-b20"}, pcm16(10), "stretch 20 to 9 is empty\n"},
      {{"-b5", "-e4"}, pcm16(10), "stretch 5 to 4 is empty\n"},
      {{}, pcm16(0), "stretch 0 to -1 is empty\n"},
      {{"-b-1"}, pcm16(10), "stretch -1 to 9 lies outside the data (10 samples)\n"},
      {{"-e10"}, pcm16(10), "stretch 0 to 10 lies outside the data (10 samples)\n"},
      {{"-b2147483647", "-l2147483647"}, pcm16(10),
       "stretch 2147483647 to 4294967294 lies outside the data (10 samples)\n"},
      {{"-b-2147483648", "-l-2147483648"}, pcm16(10), "stretch -2147483648 to -4294967296 is empty\n"},
      {{"-q11"}, pcm16(10), "stretch of 10 samples makes 0 analysis points, not 1 to 4096\n"},
      {{"-e4096"}, pcm16(5000), "stretch of 4097 samples makes 4097 analysis points, not 1 to 4096\n"},
      {{}, [] {
         // The 6 data bytes over a block align of 1 give a default end of 5, past the 3 samples
         // the message counts.
         wav_builder w = wav_builder::pcm16({1, 2, 3});
         w.block_align = 1;  // the default end then counts bytes
         return w.bytes();
       }(),
       "stretch 0 to 5 lies outside the data (3 samples)\n"},
  };
  for (const auto& c : cases) {
    temp_dir dir;
    const bytes ka1(1100, 0xA5);  // not text
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"in.wav", "x.ka1"});
    // The message also serves as the case's name for expect_cli.
    expect_cli({c.message, {{"in.wav", c.wav}, {"x.ka1", ka1}}, args, 9, "", c.message}, dir);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.wav")) << c.message;
    EXPECT_EQ(read_file(dir.file("x.ka1")), ka1) << c.message;
  }
}

// A quiet sine of 5000 frames (more than one block of 4096) at 44100 Hz as
// 32- or 64-bit floats, with frame `at` set to `value`.
bytes float_wav(uint16_t bits, std::size_t at, double value) {
  // 441 Hz at 44100 Hz is a period of 100 samples, and 5000 / 44100 s gives the 5000 frames, so
  // `at` must be below 5000 or at() throws.
  tone_recipe sine;
  sine.frequency = 441.0;
  sine.amplitudes = {0.5};
  sine.seconds = 5000.0 / 44100.0;
  std::vector<double> samples = make_tone(sine);
  samples.at(at) = value;
  format_fields format;
  // Format tag 3 marks IEEE float samples; 64 bits writes the doubles as they are, and 32 bits
  // narrows them to float first.
  format.tag = 3;
  format.bits = bits;
  format.sample_rate = 44100;
  if (bits == 64) return simple_wav(format, float64_bytes(samples));
  return simple_wav(format, float32_bytes(std::vector<float>(samples.begin(), samples.end())));
}

// Float samples the analysis cannot take (not a number, infinite, or so
// large that sums of them overflow) and a sample rate of 0 where the period
// is sought or given end the run before anything is written. The classic
// reader knows no floats at all.
TEST(CliInput, UnusableSamplesOrRateWriteNothing) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  wav_builder no_rate = wav_builder::pcm16(std::vector<int16_t>(5000, 0));
  // Setting only the high byte of each little-endian sample makes sample i equal (i % 64) * 256, a
  // sawtooth, so the data is not silent while the rate is 0.
  for (std::size_t i = 0; i < 5000; ++i) no_rate.data[2 * i + 1] = static_cast<uint8_t>(i % 64);
  no_rate.samples_per_sec = 0;
  const std::string unusable = " is not a finite number of a usable size\n";
  const std::string rate_0 = "the file gives a sample rate of 0 Hz\n";
  const struct {
    const char* what;
    bytes wav;
    std::vector<std::string> options;
    int status;
    std::string err;
  } cases[] = {
      {"not a number past the first block", float_wav(32, 4500, nan), {"--auto"}, 11, "sample 4500" + unusable},
      {"the same, the stretch as one period", float_wav(32, 4500, nan), {"--any-wav"}, 11, "sample 4500" + unusable},
      {"infinity first", float_wav(64, 0, inf), {"--auto"}, 11, "sample 0" + unusable},
      {"minus infinity, a frequency given", float_wav(64, 0, -inf), {"--frequency=441"}, 11, "sample 0" + unusable},
      {"1e300 last", float_wav(64, 4999, 1e300), {"--auto"}, 11, "sample 4999" + unusable},
      {"-1e20 in 32 bits", float_wav(32, 2000, -1e20), {"--any-wav"}, 11, "sample 2000" + unusable},
      {"floats, classic", float_wav(32, 4500, nan), {}, 11, "wav file type not supported\n"},
      {"rate 0, sought", no_rate.bytes(), {"--auto"}, 11, rate_0},
      {"rate 0, a frequency given", no_rate.bytes(), {"--frequency=441"}, 11, rate_0},
      {"rate 0, a period given as it is", no_rate.bytes(), {"--period=100", "--exact"}, 11, rate_0},
  };
  // -1e20 fits in a 32-bit float and 1e300 in a double, so those cases are refused for their size,
  // as the comment above the test says, not because they could not be stored.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    temp_dir dir;
    const bytes ka1(1100, 0xA5);  // not text
    std::vector<std::string> args = c.options;
    // The options come first, then -t4, the input and the ka1 file, since arguments after the
    // input are positional.
    args.insert(args.end(), {"-t4", "in.wav", "x.ka1"});
    expect_cli({c.what, {{"in.wav", c.wav}, {"x.ka1", ka1}}, args, c.status, "", c.err}, dir);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.wav"));
    EXPECT_EQ(read_file(dir.file("x.ka1")), ka1);
  }

  // Taking the stretch as one period needs no rate: with --any-wav as in
  // the classic run, whose resynthesis is at 44100 Hz.
  temp_dir classic;
  write_file(classic.file("in.wav"), no_rate.bytes());
  // The classic run is the reference: it succeeds at rate 0, and --any-wav must reproduce both its
  // standard output and its out.wav byte for byte.
  const program_result expected = run_partigen({"-t4", "in.wav"}, classic.path());
  EXPECT_EQ(expected.status, 0) << expected.err;
  temp_dir any;
  write_file(any.file("in.wav"), no_rate.bytes());
  const program_result result = run_partigen({"--any-wav", "-t4", "in.wav"}, any.path());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, expected.out);
  EXPECT_EQ(read_file(any.file("out.wav")), read_file(classic.file("out.wav")));
}

// Worked cases: with no options, 10000 samples stop at 4095, and -b100 keeps that end, giving 3996
// samples. -b10 -l100 gives 101 samples, and -q2 allows 8192 samples. Letters after a number are
// ignored, so -b12abc -e14xyz gives 12 to 14, 3 samples.
TEST(CliInput, StretchFollowsBeginEndAndLength) {
  // The resynthesis holds one sample per sample of the stretch.
  const struct {
    std::vector<std::string> options;
    bytes wav;
    std::size_t samples;
  } cases[] = {
      {{}, pcm16(100), 100},
      {{}, pcm16(10000), 4096},
      {{"-b100"}, pcm16(10000), 3996},
      {{"-b10", "-l100"}, pcm16(200), 101},
      {{"-e0", "-l50"}, pcm16(200), 51},
      {{"-e300", "-l50"}, pcm16(400), 301},
      {{"-b2000", "-e6000"}, pcm16(10000), 4001},
      {{"-q2", "-b0", "-e8191"}, pcm16(8192), 8192},
      {{}, wav_builder::pcm8(bytes(1000, 77)).bytes(), 1000},
      {{"-b12abc", "-e14xyz"}, pcm16(20), 3},
  };
  for (const auto& c : cases) {
    temp_dir dir;
    std::vector<std::string> args = c.options;
    args.push_back("in.wav");
    write_file(dir.file("in.wav"), c.wav);
    const program_result result = run_partigen(args, dir.path());
    const std::string trace = testing::PrintToString(c.options);
    EXPECT_EQ(result.status, 0) << trace << result.err;
    // out.wav is a 44-byte header plus 2 bytes per sample, even when the input is 8-bit.
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "out.wav"), 44 + 2 * c.samples) << trace;
  }
}

TEST(CliInput, PositionalArguments) {
  temp_dir dir;
  const bytes ka1(1060, 0);
  write_file(dir.file("in.wav"), pcm16(16));
  // A file named -v serves as the ka1 file, so the run can write its levels into it and the change
  // can be seen.
  write_file(dir.file("-v"), ka1);
  // "-v" after the input name is the ka1 file, and verbose output stays off.
  const program_result result = run_partigen({"-t2", "in.wav", "-v", "more", "-x"}, dir.path());
  EXPECT_EQ(result.status, 0);
  // rfind at position 0 checks that the output starts with "harmonics:", so no -v listing was
  // printed; "more" and "-x" are ignored and create no file.
  EXPECT_EQ(result.out.rfind("harmonics:\n", 0), 0u) << result.out;
  EXPECT_EQ(result.err, "");
  EXPECT_NE(read_file(dir.file("-v")), ka1);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "more"));
}

}  // namespace
