// The general reader's own formats: AIFF in its layouts, built here, and
// what each kind of file is taken for.
#include "support/aiff_builder.hpp"
#include "wav/sound_file.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

using namespace partigen;

namespace {

using bytes = std::vector<uint8_t>;

// Channel 0 mixes all channels, as the 24-bit stereo case averages 256 and -256 to 0. Any other
// channel is counted from 1, so 2 picks 0x80000000 in the 32-bit case. Samples are the decoded
// doubles at their own width, not scaled, so a left-justified 12-bit 0x7FF0 stays 0x7FF0.
struct aiff_case {
  std::string name;
  bytes file;
  uint32_t channel;
  std::string container;
  std::string encoding;
  uint32_t rate;
  std::vector<double> samples;  // as decoded
  std::vector<std::string> warnings;
};

// Big-endian, high byte first; a negative value keeps its two's-complement low bytes, so -2
// becomes FF FE.
bytes be16(std::initializer_list<int> values) {
  bytes out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v >> 8)), out.push_back(static_cast<uint8_t>(v));
  return out;
}

// The float's IEEE bits, high byte first, as fl32 stores them; 0.5f becomes 3F 00 00 00.
bytes float_be(std::initializer_list<float> values) {
  bytes out;
  for (float v : values) {
    const auto bits = std::bit_cast<uint32_t>(v);
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  }
  return out;
}

// COMM comes before SSND here; a form of "AIFC" is needed for the cases that name a compression
// type.
bytes aiff(const bytes& comm, const bytes& ssnd, const std::string& form = "AIFF") {
  aiff_builder b;
  b.form_type = form;
  return b.chunk("COMM", comm).chunk("SSND", ssnd).bytes();
}

// Besides plain layouts, "sowt" reads 01 02 little-endian as 0x0201. A rate of 44099.6 reads as
// 44100. A COMM that counts more frames than SSND holds reads what is there and warns. Chunk order
// is free, and an odd-length chunk between them is stepped over.
TEST(AiffFile, ReadsEveryLayout) {
  const std::vector<aiff_case> cases = {
      {"16-bit mono", aiff(comm_body(1, 3, 16, 44100), ssnd_body(be16({1000, -2, 32767}))), 0, "aiff",
       "16-bit integer", 44100, {1000, -2, 32767}, {}},
      {"8-bit samples are signed", aiff(comm_body(1, 3, 8, 8000), ssnd_body({0x7F, 0x80, 0xFF})), 0, "aiff",
       "8-bit integer", 8000, {127, -128, -1}, {}},
      {"12-bit samples, left-justified", aiff(comm_body(1, 2, 12, 22050), ssnd_body(be16({0x7FF0, -16}))), 0, "aiff",
       "12-bit integer", 22050, {0x7FF0, -16}, {}},
      {"24-bit stereo mixed", aiff(comm_body(2, 1, 24, 96000), ssnd_body({0x00, 0x01, 0x00, 0xFF, 0xFF, 0x00})), 0,
       "aiff", "24-bit integer", 96000, {(256.0 - 256.0) / 2}, {}},
      {"32-bit, the second channel", aiff(comm_body(2, 1, 32, 48000), ssnd_body({0, 0, 0, 1, 0x80, 0, 0, 0})), 2,
       "aiff", "32-bit integer", 48000, {-2147483648.0}, {}},
      {"AIFF-C sowt", aiff(comm_body(1, 2, 16, 48000, "sowt"), ssnd_body({0x01, 0x02, 0xFF, 0xFF}), "AIFC"), 0,
       "aiff-c", "16-bit integer", 48000, {0x0201, -1}, {}},
      {"AIFF-C fl32", aiff(comm_body(1, 2, 32, 48000, "fl32"), ssnd_body(float_be({0.5f, -0.25f})), "AIFC"), 0,
       "aiff-c", "32-bit float", 48000, {0.5, -0.25}, {}},
      {"AIFF-C fl64", aiff(comm_body(1, 1, 64, 48000, "fl64"), ssnd_body({0x3F, 0xF8, 0, 0, 0, 0, 0, 0}), "AIFC"), 0,
       "aiff-c", "64-bit float", 48000, {1.5}, {}},
      {"SSND first, with an offset, an odd chunk between",
       aiff_builder{}.chunk("SSND", ssnd_body(be16({7, 8}), 5)).chunk("ANNO", {'h', 'i', '!'}).chunk("COMM", comm_body(1, 2, 16, 11025)).bytes(),
       0, "aiff", "16-bit integer", 11025, {7, 8}, {}},
      {"cut short", aiff(comm_body(1, 9, 16, 44100), ssnd_body(be16({5, 6, 7}))), 0, "aiff", "16-bit integer", 44100,
       {5, 6, 7}, {"\"COMM\" counts 9 frames but \"SSND\" holds 3: its 3 whole frames are read\n"}},
      {"a rate that is not whole", aiff(comm_body(1, 1, 16, 44099.6), ssnd_body(be16({1}))), 0, "aiff",
       "16-bit integer", 44100, {1}, {}},
  };
  for (const aiff_case& c : cases) {
    SCOPED_TRACE(c.name);
    const read_result<wav_recording> read = read_sound_file(c.file, c.channel);
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(read->container, c.container);
    EXPECT_EQ(read->encoding_name, c.encoding);
    EXPECT_EQ(read->sample_rate, c.rate);
    // The whole decoded run is compared at once, so a sample too many or too few fails as well.
    EXPECT_EQ(read->samples.values(0, read->samples.size()), c.samples);
    EXPECT_EQ(read->warnings, c.warnings);
  }
}

// Each case must give exactly one fault kind and one message, word for word.
TEST(AiffFile, RefusesWhatItCannotRead) {
  const struct {
    std::string name;
    bytes file;
    read_fault kind;
    std::string message;
  } cases[] = {
      {"no COMM", aiff_builder{}.chunk("SSND", ssnd_body({})).bytes(), read_fault::no_format_chunk,
       "this AIFF file has no \"COMM\" chunk\n"},
      {"no SSND", aiff_builder{}.chunk("COMM", comm_body(1, 5, 16, 44100)).bytes(), read_fault::no_data_chunk,
       "this AIFF file has no \"SSND\" chunk\n"},
      {"a compression", aiff(comm_body(1, 1, 16, 44100, "ima4"), ssnd_body({}), "AIFC"), read_fault::unsupported_format,
       "unsupported AIFF encoding: compression type \"ima4\"\n"},
      {"0 channels", aiff(comm_body(0, 1, 16, 44100), ssnd_body({})), read_fault::unsupported_format,
       "unsupported AIFF encoding: 0 channels\n"},
      {"33-bit samples", aiff(comm_body(1, 1, 33, 44100), ssnd_body({})), read_fault::unsupported_format,
       "unsupported AIFF encoding: samples of 33 bits\n"},
      {"an infinite rate",
       [] {
         // In the COMM body the channels (2 bytes), frames (4) and bits (2) come first, so bytes 8
         // and 9 are the sign and exponent of the 80-bit extended rate. 0x7FFF is the all-ones
         // exponent, which no finite rate has.
         bytes comm = comm_body(1, 1, 16, 44100);
         comm[8] = 0x7F, comm[9] = 0xFF;
         return aiff(comm, ssnd_body(be16({1})));
       }(),
       read_fault::unsupported_format, "unsupported AIFF encoding: a sample rate that is no number of Hz below 2^32\n"},
      {"an offset beyond SSND", aiff(comm_body(1, 1, 16, 44100), [] { bytes s = ssnd_body(be16({1})); s[3] = 9; return s; }()),
       read_fault::truncated_data, "the \"SSND\" chunk at byte 38 puts its samples 9 bytes in, beyond its 2 bytes\n"},
      {"a chunk claiming more than the file", [] { bytes f = aiff(comm_body(1, 1, 16, 44100), ssnd_body(be16({1}))); f[16] = 1; return f; }(),
       read_fault::truncated_data, "the \"COMM\" chunk at byte 12 claims 16777234 bytes but holds 36\n"},
      {"a channel it lacks", aiff(comm_body(1, 1, 16, 44100), ssnd_body(be16({1}))), read_fault::unsupported_format,
       "channel 2 was chosen, but this AIFF file has 1 channel\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the last case asks for channel 2, which the one-channel file lacks; every other case
    // mixes with 0.
    const read_result<wav_recording> read = read_sound_file(c.file, c.name == "a channel it lacks" ? 2 : 0);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().kind, c.kind);
    EXPECT_EQ(read.error().message, c.message);
  }
}

// A zero-filled header of size bytes with text copied in at offset at; callers must keep at plus
// the text's length within size.
bytes head(std::string_view text, std::size_t at = 0, std::size_t size = 64) {
  bytes out(size, 0);
  std::memcpy(out.data() + at, text.data(), text.size());
  return out;
}

// The kind comes from the bytes alone. WAV needs "RIFF" at 0 and "WAVE" at 8. In the ID3 case the
// tag's size byte of 4 plus its 10-byte header puts "fLaC" at 14. Each Ogg page has one segment,
// so its packet starts at byte 28, right after the 27-byte header and one lacing value. M4A is
// found by "ftyp" at byte 4.
TEST(SoundFile, KnowsEachKindByItsContent) {
  const struct {
    std::string name;
    bytes file;
    sound_kind kind;
  } cases[] = {
      {"WAV", [] { bytes b = head("RIFF"); std::memcpy(b.data() + 8, "WAVE", 4); return b; }(), sound_kind::wav},
      {"AIFF", [] { bytes b = head("FORM"); std::memcpy(b.data() + 8, "AIFC", 4); return b; }(), sound_kind::aiff},
      {"FLAC", head("fLaC"), sound_kind::flac},
      {"FLAC after an ID3v2 tag", [] { bytes b = head("ID3\x03"); b[9] = 4; std::memcpy(b.data() + 14, "fLaC", 4); return b; }(), sound_kind::flac},
      {"MP3", bytes{0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0}, sound_kind::mp3},
      {"MPEG-2.5 layer III", bytes{0xFF, 0xE3, 0x18, 0xC4}, sound_kind::mp3},
      {"MPEG layer II", bytes{0xFF, 0xFD, 0x90, 0x64}, sound_kind::mpeg_other},
      {"AAC in ADTS", bytes{0xFF, 0xF1, 0x50, 0x80, 0, 0, 0, 0}, sound_kind::aac},
      {"Ogg Vorbis", [] { bytes b = head("OggS"); b[26] = 1; std::memcpy(b.data() + 28, "\x01vorbis", 7); return b; }(), sound_kind::ogg_vorbis},
      {"Opus", [] { bytes b = head("OggS"); b[26] = 1; std::memcpy(b.data() + 28, "OpusHead", 8); return b; }(), sound_kind::ogg_opus},
      {"Ogg FLAC", [] { bytes b = head("OggS"); b[26] = 1; std::memcpy(b.data() + 28, "\x7F" "FLAC", 5); return b; }(), sound_kind::ogg_flac},
      {"Ogg Speex", [] { bytes b = head("OggS"); b[26] = 1; std::memcpy(b.data() + 28, "Speex   ", 8); return b; }(), sound_kind::ogg_other},
      {"M4A", head("ftypM4A ", 4), sound_kind::mp4},
      {"CAF", head("caff"), sound_kind::caf},
      {"WavPack", head("wvpk"), sound_kind::wavpack},
      {"text", head("hello"), sound_kind::unknown},
      {"nothing", bytes{}, sound_kind::unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Text and an empty input both read as unknown rather than failing.
    EXPECT_EQ(identify_sound(c.file), c.kind);
  }
}

}  // namespace
