// The sound formats the general reader takes by their content: one tone
// in each (tests/data/formats/make_formats.py), held to the WAV of the
// same samples; damaged streams; and the formats that are not read.
#include "support/cli_case.hpp"
#include "support/json_levels.hpp"
#include "support/wav_builder.hpp"
#include "wav/sound_file.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace partigen;

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<uint8_t>;

// Built from the path of this source file as __FILE__ gives it.
const fs::path formats_folder = fs::path(__FILE__).parent_path() / "data" / "formats";

bytes fixture(const std::string& name) { return read_file((formats_folder / name).string()); }

// The options come first, then --json, -t40 and the file name.
nlohmann::json json_run(const std::string& file, const bytes& contents, const std::vector<std::string>& options) {
  temp_dir dir;
  write_file(dir.file(file), contents);
  std::vector<std::string> args = options;
  args.push_back("--json");
  args.push_back("-t40");
  args.push_back(file);
  const program_result run = run_partigen(args, dir.path());
  EXPECT_EQ(run.status, 0) << file << ": " << run.err;
  // A failed run prints nothing. Parsing "{}" in that case keeps the parse from throwing, and the
  // checks that follow fail on the missing keys.
  return nlohmann::json::parse(run.out.empty() ? "{}" : run.out);
}

// One fixture file, the WAV it must match, and the format fields its report must show.
struct format_case {
  std::string file;
  std::string wav;  // the WAV of the samples the encoder was given
  bool lossless;
  sound_kind kind;
  std::string container;
  std::string encoding;
};

// Cents from b up to a. An octave, where a = 2b, gives 1200, and the 0.1-cent bound below allows a
// frequency ratio of about 1.0000578.
double cents_between(double a, double b) { return 1200.0 * std::log2(a / b); }

// Every format gives the period and the table of the WAV it was made from:
// the same bytes where the codec is lossless, within what a lossy codec at
// 192 kbit/s or more keeps otherwise.
TEST(CliFormats, EachFormatReadsAsItsWav) {
  const std::vector<format_case> cases = {
      {"tone16.aiff", "tone16.wav", true, sound_kind::aiff, "aiff", "16-bit integer"},
      {"tone24.aifc", "tone24.wav", true, sound_kind::aiff, "aiff-c", "24-bit integer"},
      {"tone16.flac", "tone16.wav", true, sound_kind::flac, "flac", "16-bit integer"},
      {"tone24.flac", "tone24.wav", true, sound_kind::flac, "flac", "24-bit integer"},
      {"tone16.oga", "tone16.wav", true, sound_kind::ogg_flac, "ogg-flac", "16-bit integer"},
      {"tone_cbr.mp3", "tone16.wav", false, sound_kind::mp3, "mp3", "MPEG-1 layer III"},
      {"tone_vbr.mp3", "tone16.wav", false, sound_kind::mp3, "mp3", "MPEG-1 layer III"},
      {"tone_id3.mp3", "tone16.wav", false, sound_kind::mp3, "mp3", "MPEG-1 layer III"},
      {"tone.ogg", "tone16.wav", false, sound_kind::ogg_vorbis, "ogg-vorbis", "Vorbis"},
      {"tone.opus", "tone16.wav", false, sound_kind::ogg_opus, "ogg-opus", "Opus"},
  };
  for (const format_case& c : cases) {
    SCOPED_TRACE(c.file);
    if (!sound_kind_read(c.kind)) continue;  // a build without its decoder: CliFormats.UnreadFormats
    // Named .dat: the content decides, never the name.
    for (const std::vector<std::string>& options : {std::vector<std::string>{"--auto"},
                                                    std::vector<std::string>{"--auto", "--channel=2"}}) {
      // Both are written as in.dat, so the WAV and the fixture differ only in their content.
      const nlohmann::json wav = json_run("in.dat", fixture(c.wav), options);
      const nlohmann::json got = json_run("in.dat", fixture(c.file), options);
      ASSERT_TRUE(got.contains("format"));
      EXPECT_EQ(got.at("format").at("container"), c.container);
      EXPECT_EQ(got.at("format").at("encoding"), c.encoding);
      EXPECT_EQ(got.at("format").at("frames"), wav.at("format").at("frames"));
      EXPECT_EQ(got.at("format").at("sample_rate"), 48000);
      // Only the lossy formats report a bitrate.
      EXPECT_EQ(got.at("format").contains("bitrate"), !c.lossless);
      EXPECT_EQ(got.at("messages"), nlohmann::json::array());
      // For a lossless format, the period and the harmonics must match the WAV exactly.
      if (c.lossless) {
        EXPECT_EQ(got.at("period"), wav.at("period"));
        EXPECT_EQ(got.at("harmonics"), wav.at("harmonics"));
        continue;
      }
      EXPECT_GE(got.at("format").at("bitrate").get<int>(), 128000);
      const double frequency = wav.at("period").at("frequency").get<double>();
      EXPECT_LT(std::fabs(cents_between(got.at("period").at("frequency").get<double>(), frequency)), 0.1);
      const std::vector<int> expected = json_levels(wav);
      const std::vector<int> levels = json_levels(got);
      for (std::size_t h = 1; h <= expected.size(); ++h) {
        // Harmonics below level 60 or above 15 kHz are skipped; for a 1000 Hz tone, harmonic 16 at
        // 16 kHz would be left out. Every other harmonic must be within 1 of the WAV's level.
        if (expected[h - 1] < 60 || static_cast<double>(h) * frequency > 15000.0) continue;
        EXPECT_NEAR(levels[h - 1], expected[h - 1], 1) << "harmonic " << h;
      }
    }
  }
}

// Keeps the first part of the bytes, rounded down: 0.6 of 1000 bytes leaves 600.
bytes cut(bytes b, double part) {
  b.resize(static_cast<std::size_t>(static_cast<double>(b.size()) * part));
  return b;
}

// Works on a copy, so the case table can build damaged variants of one fixture inline.
bytes changed(bytes b, const std::function<void(bytes&)>& change) {
  change(b);
  return b;
}

// 40 bytes from the middle on, scrambled.
void scramble_middle(bytes& b) {
  // XOR with 0x5A changes every one of the 40 bytes, and the file keeps its length.
  for (std::size_t i = b.size() / 2; i < b.size() / 2 + 40; ++i) b[i] ^= 0x5A;
}

// The frame header of the first frame past the middle, gone.
void break_middle_frame(bytes& b) {
  for (std::size_t i = b.size() / 2; i + 1 < b.size(); ++i) {
    // A 0xFF byte followed by a byte with its top three bits set: the 11 set bits an MPEG audio
    // frame header starts with.
    if (b[i] == 0xFF && (b[i + 1] & 0xE0) == 0xE0) {
      // Three bytes are zeroed from there on, so that frame can no longer be found by its sync.
      b[i] = b[i + 1] = b[i + 2] = 0;
      return;
    }
  }
}

// A damaged or cut fixture, with the status and the standard error it must give.
struct damage_case {
  std::string name;
  sound_kind kind;
  std::string file;
  bytes contents;
  int status;
  std::string err;
};

// A stream cut short gives the frames it holds, with a warning; a damaged
// one that goes on is refused with status 7 naming the file, the format and
// the byte, and nothing is written; a length claimed beyond the file is a
// warning and never allocated.
TEST(CliFormats, DamagedStreams) {
  const bytes flac = fixture("tone16.flac");
  // In the 2^36 - 1 case, the low four bits of one byte and all of the next four bytes are set.
  // That makes 36 bits of ones, 68719476735, the count the warning repeats.
  const std::vector<damage_case> cases = {
      {"FLAC cut short", sound_kind::flac, "in.flac", cut(flac, 0.6), 0,
       "the FLAC STREAMINFO counts 19200 frames but the stream holds 8192: its 8192 whole frames are read\n"},
      {"FLAC with a damaged frame", sound_kind::flac, "in.flac", changed(flac, scramble_middle), 7,
       "in.flac: the FLAC stream breaks at byte 16189 (lost sync), after 4096 frames, and goes on: it is damaged, "
       "and nothing was written\n"},
      {"FLAC whose MD5 is wrong", sound_kind::flac, "in.flac", changed(flac, [](bytes& b) { b[8 + 18] ^= 1; }), 0,
       "the samples of this FLAC file do not match the MD5 signature in its STREAMINFO\n"},
      {"FLAC claiming 2^36 - 1 frames", sound_kind::flac, "in.flac",
       changed(flac, [](bytes& b) { b[8 + 13] |= 0x0F, std::fill(b.begin() + 8 + 14, b.begin() + 8 + 18, 0xFF); }), 0,
       "the FLAC STREAMINFO counts 68719476735 frames but the stream holds 19200: its 19200 whole frames are read\n"},
      {"FLAC with no frame", sound_kind::flac, "in.flac", bytes(flac.begin(), flac.begin() + 42), 7,
       "in.flac: the FLAC stream ends before its first frame\n"},
      {"Ogg FLAC with a damaged page", sound_kind::ogg_flac, "in.oga", changed(fixture("tone16.oga"), scramble_middle), 7,
       "in.oga: the Ogg FLAC stream breaks at byte 8457 (a page whose checksum fails) and goes on: it is damaged, and "
       "nothing was written\n"},
      {"MP3 cut short", sound_kind::mp3, "in.mp3", cut(fixture("tone_cbr.mp3"), 0.6), 0,
       "the MP3 stream's Xing header counts 19200 samples but it holds 10415: its 10415 whole frames are read\n"},
      {"MP3 with a frame header gone", sound_kind::mp3, "in.mp3", changed(fixture("tone_cbr.mp3"), break_middle_frame), 7,
       "in.mp3: the MP3 stream breaks at byte 5760 (lost synchronization), after 9263 frames, and goes on: it is "
       "damaged, and nothing was written\n"},
      {"MP3 that is only its tag", sound_kind::mp3, "in.mp3", cut(fixture("tone_id3.mp3"), 0.01), 7,
       "in.mp3: the MP3 file holds no frame after its ID3v2 tag\n"},
      {"Ogg Vorbis cut short", sound_kind::ogg_vorbis, "in.ogg", cut(fixture("tone.ogg"), 0.8), 0,
       "the Ogg Vorbis stream is cut short at byte 8358: its 8512 whole frames are read\n"},
      {"Ogg Vorbis with a damaged page", sound_kind::ogg_vorbis, "in.ogg", changed(fixture("tone.ogg"), scramble_middle), 7,
       "in.ogg: the Ogg Vorbis stream breaks at byte 3852 (a page whose checksum fails) and goes on: it is damaged, "
       "and nothing was written\n"},
      {"Opus cut short", sound_kind::ogg_opus, "in.opus", cut(fixture("tone.opus"), 0.6), 0,
       "the Opus stream is cut short at byte 11709: its 11208 whole frames are read\n"},
      {"Opus with a damaged page", sound_kind::ogg_opus, "in.opus", changed(fixture("tone.opus"), scramble_middle), 7,
       "in.opus: the Opus stream breaks at byte 9895 (a page whose checksum fails) and goes on: it is damaged, and "
       "nothing was written\n"},
      {"AIFF cut short", sound_kind::aiff, "in.aiff", cut(fixture("tone16.aiff"), 0.6), 0,
       "\"COMM\" counts 19200 frames but \"SSND\" holds 11511: its 11511 whole frames are read\n"},
  };
  // Kinds this build cannot decode are skipped, as in the test above.
  for (const damage_case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!sound_kind_read(c.kind)) continue;
    temp_dir dir;
    write_file(dir.file(c.file), c.contents);
    const program_result run = run_partigen({"--auto", "-t4", c.file}, dir.path());
    EXPECT_EQ(run.status, c.status);
    // A stream that can still be read warns and writes out.wav anyway. The warning is compared as
    // a prefix, since more may follow it.
    if (c.status == 0) {
      EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
      EXPECT_TRUE(fs::exists(dir.path() / "out.wav"));
    } else {
      // A refused stream gives exactly its one message, prints nothing and writes nothing.
      EXPECT_EQ(run.err, c.err);
      EXPECT_EQ(run.out, "");
      EXPECT_FALSE(fs::exists(dir.path() / "out.wav"));
    }
  }
}

// Pads the given head with zeros to 4096 bytes: a start to recognise the file by, with nothing
// after it.
bytes with_head(std::initializer_list<uint8_t> head) {
  bytes b(head);
  b.resize(4096, 0);
  return b;
}

// What is not read is named, with the conversion that makes it readable;
// the converted file never takes the input's name or out.wav.
TEST(CliFormats, UnreadFormats) {
  const bytes m4a = with_head({0, 0, 0, 0x20, 'f', 't', 'y', 'p', 'M', '4', 'A', ' '});
  const bytes wma = with_head({0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C});
  const bytes caf = with_head({'c', 'a', 'f', 'f', 0, 1, 0, 0});
  // The middle part shared by every message below; each case adds the file name and the output
  // name for the ffmpeg command.
  const std::string unread = ", which partigen does not read; convert it to WAV: ffmpeg -i ";
  // Every case ends with status 11. The suggested output name is the stem with .wav, unless that
  // would be the input's own name (as for song.wav) or out.wav (as for out.m4a); then -pcm is
  // added to the stem. A name with a blank is put in single quotes. With --each, the "file:" line
  // is printed and the message is prefixed with the input's name.
  expect_cli({
      {"M4A", {{"x.m4a", m4a}}, {"--auto", "x.m4a"}, 11, "",
       "x.m4a is an MPEG-4 audio file (M4A, MP4: AAC or ALAC)" + unread + "x.m4a -c:a pcm_s24le x.wav\n"},
      {"WMA named .wav", {{"song.wav", wma}}, {"--any-wav", "song.wav"}, 11, "",
       "song.wav is a Windows Media file (WMA, ASF)" + unread + "song.wav -c:a pcm_s24le song-pcm.wav\n"},
      {"named out", {{"out.m4a", m4a}}, {"--auto", "out.m4a"}, 11, "",
       "out.m4a is an MPEG-4 audio file (M4A, MP4: AAC or ALAC)" + unread + "out.m4a -c:a pcm_s24le out-pcm.wav\n"},
      {"CAF in a folder with a blank", {{"my take.caf", caf}}, {"--auto", "my take.caf"}, 11, "",
       "my take.caf is a Core Audio file (CAF)" + unread + "'my take.caf' -c:a pcm_s24le 'my take.wav'\n"},
      {"--each names each", {{"x.m4a", m4a}}, {"--auto", "--each", "x.m4a"}, 11, "file: x.m4a\n",
       "x.m4a: x.m4a is an MPEG-4 audio file (M4A, MP4: AAC or ALAC)" + unread + "x.m4a -c:a pcm_s24le x.wav\n"},
  });
  // A build without a decoder names the library it lacks.
  for (const auto& [kind, file, library] : {std::tuple{sound_kind::flac, "tone16.flac", "libFLAC"},
                                            std::tuple{sound_kind::mp3, "tone_cbr.mp3", "libmad"},
                                            std::tuple{sound_kind::ogg_vorbis, "tone.ogg", "libvorbisfile"},
                                            std::tuple{sound_kind::ogg_opus, "tone.opus", "libopusfile"}}) {
    // Only a build that lacks this decoder runs the check; any other build moves on to the next
    // format.
    if (sound_kind_read(kind)) continue;
    temp_dir dir;
    write_file(dir.file(file), fixture(file));
    const program_result run = run_partigen({"--auto", file}, dir.path());
    EXPECT_EQ(run.status, 11);
    // The message names the missing library in brackets.
    EXPECT_NE(run.err.find(std::string("(it was built without ") + library + ")"), std::string::npos) << run.err;
  }
}

}  // namespace
