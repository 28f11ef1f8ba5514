/*
 * Checks that partigen adds hint lines only when standard error is a terminal, and only after
 * everything else it prints. The helpers build the inputs: a WAV with a LIST chunk before its
 * data, a two-channel WAV, a WAV of three tones with rests between, an M4A header and a FLAC tone.
 * flac_hint picks the FLAC hint this build should give. Each hint_case runs twice in separate
 * temporary directories, once plainly and once on a terminal, and the two results are compared. A
 * second test checks the messages for an input that cannot be opened.
 */
#include "support/cli_case.hpp"
#include "support/riff_builder.hpp"
#include "support/terminal_run.hpp"
#include "support/wav_builder.hpp"
#include "wav/sound_file.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>

using namespace partigen;

namespace {

// PARTIGEN_EXE comes from the build, and the hints quote the program by this same string, so the
// expected texts are built from it rather than from a fixed name.
const std::string program = PARTIGEN_EXE;

// Returns count 16-bit samples of a sine with amplitude 8000 and a period of `period` samples,
// starting at zero; the constant is 2π. For example, sine(10000, 200) holds 50 whole periods.
std::vector<int16_t> sine(int count, double period) {
  std::vector<int16_t> samples;
  for (int i = 0; i < count; ++i) samples.push_back(static_cast<int16_t>(std::lround(8000 * std::sin(6.283185307179586 * i / period))));
  return samples;
}

// A recording as a recording program writes it: a LIST chunk before the
// samples, which the canonical reader does not skip.
std::vector<uint8_t> listed_wav() {
  // Chunks are written in call order, so the four-byte LIST chunk lands between the format and
  // data chunks; the data is 4800 samples, 48 periods of 100.
  riff_builder file;
  file.chunk("fmt ", format_body({})).chunk("LIST", {'I', 'N', 'F', 'O'}).chunk("data", pcm16_bytes(sine(4800, 100)));
  return file.bytes();
}

std::vector<uint8_t> stereo_wav() {
  // The same 800 samples are read as two interleaved channels, so the file holds 400 frames.
  // channels and block_align are set together so the header describes 4-byte frames of two 16-bit
  // samples.
  wav_builder file = wav_builder::pcm16(sine(800, 100));
  file.channels = 2;
  file.block_align = 4;
  return file.bytes();
}

// Three sines, each its own note, with rests between.
std::vector<uint8_t> three_notes_wav() {
  // The layout is rest, note, rest, note, rest, note, rest, each rest 8000 zero samples; the notes
  // are 13000, 22000 and 13000 samples long, so the file holds 4 × 8000 + 48000 = 80000 samples.
  std::vector<int16_t> samples;
  const double periods[] = {200.0, 150.0, 250.0};
  const int lengths[] = {13000, 22000, 13000};
  for (int n = 0; n < 3; ++n) {
    // Growing the vector with zeros appends the rest that comes before each note.
    samples.resize(samples.size() + 8000, 0);
    const std::vector<int16_t> note = sine(lengths[n], periods[n]);
    samples.insert(samples.end(), note.begin(), note.end());
  }
  // The closing rest after the third note.
  samples.resize(samples.size() + 8000, 0);
  return wav_builder::pcm16(samples).bytes();
}

std::vector<uint8_t> m4a_head() {
  // Only an MPEG-4 file-type box with the M4A brand is set at the front; the rest is zeros up to
  // 1024 bytes, so only the header marks the file's kind.
  std::vector<uint8_t> head = {0, 0, 0, 0x20, 'f', 't', 'y', 'p', 'M', '4', 'A', ' '};
  head.resize(1024, 0);
  return head;
}

std::vector<uint8_t> flac_tone() {
  // The tone lies in data/formats beside this source file; __FILE__ finds it whatever the working
  // directory of the test run.
  return read_file((std::filesystem::path(__FILE__).parent_path() / "data" / "formats" / "tone16.flac").string());
}

// A FLAC file, which the classic run refuses as no WAV: the general reader
// reads it, or a build without libFLAC says how to convert it.
std::string flac_hint() {
  // sound_kind_read tells whether this build reads the kind, so the expected text follows the
  // build: a conversion command without FLAC support, the --auto suggestion with it.
  if (!sound_kind_read(sound_kind::flac)) {
    return "hint: t.flac is a FLAC file, which this build of partigen does not read (it was built without libFLAC); "
           "convert it to WAV: ffmpeg -i t.flac -c:a pcm_s24le t.wav\n";
  }
  return "hint: --auto reads this file and finds the period: " + program + " --auto t.flac; --any-wav takes the "
         "stretch as one period; it mixes the 2 channels, --channel=N takes one\n";
}

// One scenario: the files written into the run's directory, the arguments, and the exact hint
// lines expected.
struct hint_case {
  std::string name;
  // Maps a file name to its contents; an empty map leaves nothing on disk, so a named input does
  // not exist.
  std::map<std::string, std::vector<uint8_t>> files;
  std::vector<std::string> args;
  std::string hints;  // the lines added on a terminal, after everything else
};

// On a terminal, standard error ends with the hints; elsewhere every byte
// is as it was without them, and no run says "hint:".
TEST(CliHints, OnATerminalOnlyAndAfterEverythingElse) {
  // Cases without files name an input that is absent, so their hints come from the arguments
  // alone. Several cases expect no hint at all, which checks that the terminal adds nothing when
  // no hint applies.
  const std::vector<hint_case> cases = {
      {"a plain run on a longer recording",
       {{"long.wav", wav_builder::pcm16(sine(10000, 200)).bytes()}},
       {"-t4", "long.wav"},
       "hint: long.wav holds 10000 samples (0.23 s) and this run took samples 0 to 4095 as one period; --auto finds "
       "the period: " + program + " --auto -t4 long.wav\n"},
      {"a plain run on one period", {{"one.wav", one_period_wav(200, 3)}}, {"-t4", "one.wav"}, ""},
      {"a stretch chosen on a longer recording",
       {{"long.wav", wav_builder::pcm16(sine(10000, 200)).bytes()}},
       {"-b0", "-e199", "-t4", "long.wav"},
       ""},
      {"a value after a space", {}, {"-b", "1000", "in.wav"}, "hint: write the value right after its letter, with no space: -b1000\n"},
      {"a value that is no number after a space", {}, {"-t", "in.wav"}, "hint: write the value right after its letter, with no space: -t16\n"},
      {"no argument", {}, {}, "hint: to find the period of a recording and measure its harmonics: " + program +
                                  " --auto recording.wav; --help lists every option\n"},
      {"an option after the input",
       {{"in.wav", listed_wav()}},
       {"-t4", "in.wav", "--auto"},
       "hint: options go before the input (after it, --auto was taken as the ka1 file's name): " + program +
           " -t4 --auto in.wav\n"
           "hint: --auto reads this file and finds the period: " + program + " --auto -t4 in.wav; --any-wav takes the "
           "stretch as one period\n"},
      {"arguments ignored",
       {{"one.wav", one_period_wav(64, 2)}},
       {"-t2", "one.wav", "a.ka1", "-v", "b c", "d"},
       "hint: options go before the input (after it, -v was ignored): " + program + " -t2 -v one.wav a.ka1\n"
       "hint: only the input and one ka1 file are read; ignored: 'b c' d\n"},
      {"stereo", {{"two.wav", stereo_wav()}}, {"two.wav"},
       "hint: --auto reads this file and finds the period: " + program + " --auto two.wav; --any-wav takes the "
       "stretch as one period; it mixes the 2 channels, --channel=N takes one\n"},
      {"-q cannot go with --auto", {{"two.wav", stereo_wav()}}, {"-q2", "two.wav"},
       "hint: --auto reads this file and finds the period: " + program + " --auto two.wav; --any-wav takes the "
       "stretch as one period; it mixes the 2 channels, --channel=N takes one\n"},
      {"not a WAV file at all", {{"text.wav", {'h', 'e', 'l', 'l', 'o'}}}, {"text.wav"}, ""},
      {"a long option with one dash", {}, {"-auto", "in.wav"},
       "hint: -auto is not an option; the one meant is likely --auto, with two dashes and in lower case\n"},
      {"a long option in capitals", {}, {"--Frequency=440", "in.wav"},
       "hint: --Frequency=440 is not an option; the one meant is likely --frequency=440, with two dashes and in lower "
       "case\n"},
      {"a long option misspelt", {}, {"--any-wva", "in.wav"},
       "hint: --any-wva is not an option; the one meant is likely --any-wav, with two dashes and in lower case\n"},
      {"an unknown option like none", {}, {"-x", "in.wav"}, ""},
      {"a FLAC file", {{"t.flac", flac_tone()}}, {"t.flac"}, flac_hint()},
      {"an M4A file", {{"a b.m4a", m4a_head()}}, {"a b.m4a"},
       "hint: a b.m4a is an MPEG-4 audio file (M4A, MP4: AAC or ALAC), which partigen does not read; convert it to "
       "WAV: ffmpeg -i 'a b.m4a' -c:a pcm_s24le 'a b.wav'\n"},
      {"--auto on a recording of several notes", {{"notes.wav", three_notes_wav()}}, {"--auto", "-t4", "notes.wav"},
       "hint: notes.wav holds 3 notes and this run read note 1, as the search for one steady period settled on its steady part; "
       "--notes reads each of them: " + program + " --notes -t4 notes.wav\n"},
      {"a long option run", {{"long.wav", wav_builder::pcm16(sine(10000, 200)).bytes()}}, {"--any-wav", "-t2", "long.wav"}, ""},
  };
  for (const hint_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two directories are needed because a run may write out.wav or change a ka1 file, and the
    // second run must start from the same files as the first.
    temp_dir plain_dir;
    temp_dir terminal_dir;
    for (const auto& [name, bytes] : c.files) {
      write_file(plain_dir.file(name), bytes);
      write_file(terminal_dir.file(name), bytes);
    }
    // The plain run is the reference: the terminal run must match its status and standard output,
    // and its standard error byte for byte before the hints.
    const program_result plain = run_partigen(c.args, plain_dir.path());
    const program_result seen = run_partigen_on_terminal(c.args, terminal_dir.path());
    // No hint may appear in a run whose standard error is not a terminal.
    EXPECT_EQ(plain.err.find("hint:"), std::string::npos);
    EXPECT_EQ(seen.status, plain.status);
    EXPECT_EQ(seen.out, plain.out);
    // The hints come after everything else, so the plain error text must be an exact prefix; an
    // empty hints string requires identical output.
    EXPECT_EQ(seen.err, plain.err + c.hints);
  }
}

// Inputs that cannot be opened end with status 2. The classic run gives a fixed message, while
// runs with a long option name the file and add the system's reason.
TEST(CliHints, LongOptionsNameTheFileThatCouldNotBeOpened) {
  temp_dir dir;
  // An existing directory used as the input checks the reason given when the input exists but is
  // not a file.
  std::filesystem::create_directory(dir.path() / "sub");
  // Each case gives a name, files, arguments, the exit status, and the standard output and
  // standard error expected. The last case names no input at all, since -t2 is an option.
  expect_cli({
      {"classic", {}, {"none.wav"}, 2, "", "could not open input file\n"},
      {"auto", {}, {"--auto", "none.wav"}, 2, "", "could not open none.wav: No such file or directory\n"},
      {"a plain run with --out", {}, {"--out=x.wav", "no/none.wav"}, 2, "", "could not open no/none.wav: No such file or directory\n"},
      {"no input named", {}, {"--auto", "-t2"}, 2, "", "could not open input file: none was named\n"},
  });
  const program_result directory = run_partigen({"--any-wav", "sub"}, dir.path());
  EXPECT_EQ(directory.status, 2);
  EXPECT_EQ(directory.err, "could not open sub: Is a directory\n");
}

}  // namespace
