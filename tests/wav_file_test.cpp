#include "support/riff_builder.hpp"
#include "support/run_program.hpp"
#include "support/wav_builder.hpp"
#include "wav/wav_file.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

format_fields pcm(uint16_t bits, uint16_t channels = 1) {
  format_fields format;
  format.bits = bits;
  format.channels = channels;
  return format;
}
format_fields ieee(uint16_t bits, uint16_t channels = 1) {
  format_fields format = pcm(bits, channels);
  format.tag = 3;
  return format;
}
format_fields with_rate(format_fields format, uint32_t rate) {
  format.sample_rate = rate;
  return format;
}
format_fields with_align(format_fields format, uint16_t align) {
  format.block_align = align;
  return format;
}
format_fields with_tag(format_fields format, uint16_t tag) {
  format.tag = tag;
  return format;
}

// A format chunk with this body, then the data chunk.
std::vector<uint8_t> wav_of(const std::vector<uint8_t>& format_body, const std::vector<uint8_t>& data) {
  return riff_builder{}.chunk("fmt ", format_body).chunk("data", data).bytes();
}

constexpr sample_encoding int8{sample_type::integer, 8};
constexpr sample_encoding int16{sample_type::integer, 16};
constexpr sample_encoding int24{sample_type::integer, 24};
constexpr sample_encoding int32{sample_type::integer, 32};
constexpr sample_encoding float32{sample_type::floating_point, 32};
constexpr sample_encoding float64{sample_type::floating_point, 64};

constexpr int32_t int32_min = std::numeric_limits<int32_t>::min();
constexpr int32_t int32_max = std::numeric_limits<int32_t>::max();

// 16-bit mono samples for the layout cases.
const std::vector<uint8_t> three_samples = pcm16_bytes({5, -6, 7});

struct good_case {
  const char* what;
  std::vector<uint8_t> file;
  uint32_t channel;
  uint32_t sample_rate;
  uint16_t channels;
  sample_encoding encoding;
  std::vector<double> samples;
};

TEST(WavFile, DecodesEachEncodingLayoutAndChannelChoice) {
  const good_case cases[] = {
      // Each encoding, mono.
      {"16-bit", simple_wav(with_rate(pcm(16), 44100), pcm16_bytes({0, 1000, -32768, 32767, -1})), mix_all_channels,
       44100, 1, int16, {0, 1000, -32768, 32767, -1}},
      {"8-bit is centred", simple_wav(with_rate(pcm(8), 22050), pcm8_bytes({0, 128, 255, 1, 200})), mix_all_channels,
       22050, 1, int8, {-128, 0, 127, -127, 72}},
      {"24-bit", simple_wav(pcm(24), pcm24_bytes({-8388608, 8388607, -1, 1, 0x123456, -0x123456})),
       mix_all_channels, 48000, 1, int24, {-8388608, 8388607, -1, 1, 0x123456, -0x123456}},
      {"32-bit", simple_wav(pcm(32), pcm32_bytes({int32_min, int32_max, -1, 65536})), mix_all_channels, 48000, 1,
       int32, {int32_min, int32_max, -1, 65536}},
      {"32-bit float, exactly as stored", simple_wav(ieee(32), float32_bytes({0.5f, -1.0f, 0.1f, 3.0e38f, 1e-45f})),
       mix_all_channels, 48000, 1, float32, {0.5, -1.0, double{0.1f}, double{3.0e38f}, double{1e-45f}}},
      {"64-bit float", simple_wav(ieee(64), float64_bytes({0.1, -2.5, 1e300, 5e-324})), mix_all_channels, 48000, 1,
       float64, {0.1, -2.5, 1e300, 5e-324}},
      {"mono, channel 1 chosen", simple_wav(pcm(16), pcm16_bytes({3, -4})), 1, 48000, 1, int16, {3, -4}},

      // Mixing is the mean of the channels; choosing takes one.
      {"16-bit stereo mixed", simple_wav(pcm(16, 2), pcm16_bytes({1000, 3000, 1, 2, -32768, -32767, 32767, 32767})),
       mix_all_channels, 48000, 2, int16, {2000, 1.5, -32767.5, 32767}},
      {"16-bit stereo, channel 1", simple_wav(pcm(16, 2), pcm16_bytes({1000, 3000, 1, 2, -32768, -32767})), 1,
       48000, 2, int16, {1000, 1, -32768}},
      {"16-bit stereo, channel 2", simple_wav(pcm(16, 2), pcm16_bytes({1000, 3000, 1, 2, -32768, -32767})), 2,
       48000, 2, int16, {3000, 2, -32767}},
      {"8-bit stereo mixed, centred first", simple_wav(pcm(8, 2), pcm8_bytes({0, 255, 128, 129})),
       mix_all_channels, 48000, 2, int8, {-0.5, 0.5}},
      {"32-bit stereo mixed without overflow",
       simple_wav(pcm(32, 2), pcm32_bytes({int32_min, int32_min, int32_max, int32_max, int32_max, -1})),
       mix_all_channels, 48000, 2, int32, {int32_min, int32_max, 1073741823}},
      {"24-bit, three channels mixed: one rounding",
       simple_wav(pcm(24, 3), pcm24_bytes({1, 1, 2, -8388608, -8388608, -8388607, 8388607, 8388607, 8388607})),
       mix_all_channels, 48000, 3, int24, {4.0 / 3.0, -25165823.0 / 3.0, 8388607}},
      {"24-bit stereo mixed, to the last frame",
       simple_wav(pcm(24, 2), pcm24_bytes({-8388608, -8388607, 8388607, 8388607, -1, 0, 0x123456, -0x654321})),
       mix_all_channels, 48000, 2, int24, {-16777215 / 2.0, 8388607, -0.5, (0x123456 - 0x654321) / 2.0}},
      {"24-bit, three channels, channel 3",
       simple_wav(pcm(24, 3), pcm24_bytes({1, 1, 2, -8388608, -8388608, -8388607})), 3, 48000, 3, int24,
       {2, -8388607}},
      {"32-bit float stereo mixed", simple_wav(ieee(32, 2), float32_bytes({0.25f, 0.5f, 1.0f, -1.0f})),
       mix_all_channels, 48000, 2, float32, {0.375, 0}},
      {"64-bit float, six channels mixed",
       simple_wav(ieee(64, 6), float64_bytes({1, 2, 3, 4, 5, 6, -6, 0, 0, 0, 0, 0})), mix_all_channels, 48000, 6,
       float64, {3.5, -1}},
      {"64-bit float, six channels, channel 5",
       simple_wav(ieee(64, 6), float64_bytes({1, 2, 3, 4, 5, 6, -6, 0, 0, 0, 0.125, 0})), 5, 48000, 6, float64,
       {5, 0.125}},

      // The extensible format, its sub-format giving the encoding.
      {"extensible 24-bit stereo, channel 2",
       wav_of(extensible_format_body(pcm(24, 2), sub_format_guid(1)), pcm24_bytes({-5, 70000, 8, -70000})), 2,
       48000, 2, int24, {70000, -70000}},
      {"extensible 32-bit float",
       wav_of(extensible_format_body(with_rate(pcm(32), 96000), sub_format_guid(3)), float32_bytes({-0.75f, 0.5f})),
       mix_all_channels, 96000, 1, float32, {-0.75, 0.5}},

      // Layouts: chunks in any order and of any size, walked by their sizes.
      {"LIST and JUNK before the format chunk",
       riff_builder{}
           .chunk("LIST", std::vector<uint8_t>(26, 'x'))
           .chunk("JUNK", std::vector<uint8_t>(28, 0))
           .chunk("fmt ", format_body(pcm(16)))
           .chunk("data", three_samples)
           .bytes(),
       mix_all_channels, 48000, 1, int16, {5, -6, 7}},
      {"fact and an odd-sized bext with its pad byte between format and data",
       riff_builder{}
           .chunk("fmt ", format_body(pcm(16)))
           .chunk("fact", {3, 0, 0, 0})
           .chunk("bext", {'d', 'a', 't'})
           .chunk("data", three_samples)
           .bytes(),
       mix_all_channels, 48000, 1, int16, {5, -6, 7}},
      {"an odd-sized format chunk with its pad byte",
       riff_builder{}
           .chunk("fmt ", [] { auto body = format_body(pcm(16)); body.push_back(9); return body; }())
           .chunk("data", three_samples)
           .bytes(),
       mix_all_channels, 48000, 1, int16, {5, -6, 7}},
      {"data before the format chunk",
       riff_builder{}
           .chunk("data", three_samples)
           .chunk("cue ", {1, 2, 3, 4})
           .chunk("fmt ", format_body(pcm(16)))
           .bytes(),
       mix_all_channels, 48000, 1, int16, {5, -6, 7}},
      {"an 18-byte format chunk", wav_of(format_body(pcm(16), true), three_samples), mix_all_channels, 48000, 1,
       int16, {5, -6, 7}},
      {"the first format and data chunks count",
       riff_builder{}
           .chunk("fmt ", format_body(pcm(16)))
           .chunk("fmt ", format_body(pcm(8)))
           .chunk("data", three_samples)
           .chunk("data", {1, 2})
           .bytes(),
       mix_all_channels, 48000, 1, int16, {5, -6, 7}},
      {"nothing after both chunks is looked at",
       riff_builder{}
           .chunk("fmt ", format_body(pcm(16)))
           .chunk("data", three_samples)
           .chunk_claiming("LIST", 0xFFFFFFFFu, {1, 2, 3})
           .raw({'x'})
           .bytes(),
       mix_all_channels, 48000, 1, int16, {5, -6, 7}},
      {"RIFF size 0 and a trailing partial frame",
       [] {
         riff_builder riff;
         riff.riff_size = 0;
         return riff.chunk("fmt ", format_body(pcm(16, 2))).chunk("data", {1, 0, 2, 0, 9, 9, 9}).bytes();
       }(),
       mix_all_channels, 48000, 2, int16, {1.5}},
      {"an odd-sized last data chunk without its pad byte",
       riff_builder{}.chunk("fmt ", format_body(pcm(8))).chunk_claiming("data", 3, {130, 126, 128}).bytes(),
       mix_all_channels, 48000, 1, int8, {2, -2, 0}},
      {"an empty data chunk", simple_wav(pcm(24, 2), {}), 2, 48000, 2, int24, {}},
  };
  for (const good_case& c : cases) {
    const result<wav_recording> read = read_wav_file(c.file, c.channel);
    ASSERT_TRUE(read.ok()) << c.what << ": " << read.error().message;
    EXPECT_EQ(read->sample_rate, c.sample_rate) << c.what;
    EXPECT_EQ(read->channels, c.channels) << c.what;
    EXPECT_EQ(read->encoding, c.encoding) << c.what;
    EXPECT_EQ(read->frames, c.samples.size()) << c.what;
    EXPECT_EQ(read->samples.stretch(0, read->samples.size()), c.samples) << c.what;
  }
}

// The frames are decoded where they are read: any stretch, read alone,
// is those frames of the whole, in every layout (three bytes to a sample,
// channels mixed or one chosen, floats).
TEST(WavFile, AnyStretchReadsAsThoseFramesOfTheWhole) {
  std::vector<uint8_t> data;
  for (int i = 0; i < 5000 * 3 * 3; ++i) data.push_back(static_cast<uint8_t>((i * 37 + i / 7) % 251));
  const struct {
    format_fields format;
    uint32_t channel;
  } layouts[] = {{pcm(24, 3), mix_all_channels}, {pcm(24, 3), 2}, {pcm(8, 1), mix_all_channels}, {ieee(64, 1), 1}};
  for (const auto& layout : layouts) {
    const std::vector<uint8_t> file = wav_of(format_body(layout.format), data);
    const result<wav_recording> read = read_wav_file(file, layout.channel);
    ASSERT_TRUE(read.ok()) << read.error().message;
    const int64_t frames = read->samples.size();
    const std::vector<double> whole = read->samples.stretch(0, frames);
    for (const auto& [first, count] : {std::pair<int64_t, int64_t>{0, 1}, {1, 7}, {frames - 1, 1}, {123, 4096}, {0, frames}}) {
      const std::vector<double> part = read->samples.stretch(first, count);
      for (int64_t i = 0; i < count; ++i) {
        const double expected = whole[static_cast<std::size_t>(first + i)];
        const double got = part[static_cast<std::size_t>(i)];
        ASSERT_TRUE(got == expected || (std::isnan(got) && std::isnan(expected))) << first << " + " << i;
      }
    }
  }
}

struct broken_case {
  std::string what;
  std::vector<uint8_t> file;
  uint32_t channel;
  fault kind;
  std::string message;
};

std::vector<broken_case> broken_cases() {
  const std::vector<uint8_t> fmt16 = format_body(pcm(16));
  // A good file but for its RIFF header.
  const auto framed = [&](const char* riff_tag, const char* form_type) {
    riff_builder riff;
    riff.riff_tag = riff_tag;
    riff.form_type = form_type;
    return riff.chunk("fmt ", fmt16).chunk("data", three_samples).bytes();
  };
  const std::vector<uint8_t> eleven_bytes = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V'};
  // Not of the family that carries a format tag: the tail differs.
  const std::array<uint8_t, 16> foreign_guid = {1, 0, 0, 0, 0x21, 0x07, 0xD3, 0x11,
                                                0x86, 0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00};
  // The right tail, but a first field beyond 16 bits.
  std::array<uint8_t, 16> wide_guid = sub_format_guid(1);
  wide_guid[2] = 1;
  std::vector<broken_case> cases = {
      // Not a RIFF/WAVE file.
      {"empty", {}, 0, fault::not_riff, "this file doesn't look like a .wav\n"},
      {"11 bytes", eleven_bytes, 0, fault::not_riff, "this file doesn't look like a .wav\n"},
      {"RIFX", framed("RIFX", "WAVE"), 0, fault::not_riff, "this file doesn't look like a .wav\n"},
      {"RF64", framed("RF64", "WAVE"), 0, fault::not_riff, "this file doesn't look like a .wav\n"},
      {"form type AVI", framed("RIFF", "AVI "), 0, fault::not_riff, "this file doesn't look like a .wav\n"},

      // A chunk missing.
      {"only the RIFF header", riff_builder{}.bytes(), 0, fault::no_format_chunk, "this .wav has no \"fmt \" chunk\n"},
      {"data but no format", riff_builder{}.chunk("data", three_samples).bytes(), 0, fault::no_format_chunk,
       "this .wav has no \"fmt \" chunk\n"},
      {"\"fmt\" without its blank", riff_builder{}.chunk("fmt", fmt16).chunk("data", three_samples).bytes(), 0,
       fault::no_format_chunk, "this .wav has no \"fmt \" chunk\n"},
      {"format but no data", riff_builder{}.chunk("fmt ", fmt16).chunk("LIST", {1, 2, 3}).bytes(), 0,
       fault::no_data_chunk, "this .wav has no \"data\" chunk\n"},

      // Sizes the bytes do not back.
      {"cut in a chunk header", riff_builder{}.chunk("fmt ", fmt16).raw({'d', 'a', 't'}).bytes(), 0,
       fault::truncated_data, "the chunk header at byte 36 holds 3 of its 8 bytes\n"},
      {"format chunk cut", riff_builder{}.chunk_claiming("fmt ", 16, {1, 0, 1, 0, 0x80, 0xBB, 0, 0, 0, 0}).bytes(), 0,
       fault::truncated_data, "the \"fmt \" chunk at byte 12 claims 16 bytes but holds 10\n"},
      {"data chunk ends early",
       riff_builder{}.chunk("fmt ", fmt16).chunk_claiming("data", 200, std::vector<uint8_t>(100, 1)).bytes(), 0,
       fault::truncated_data, "the \"data\" chunk at byte 36 claims 200 bytes but holds 100\n"},
      {"data claims 2^32-1 in a 100-byte file",
       riff_builder{}.chunk("fmt ", fmt16).chunk_claiming("data", 0xFFFFFFFFu, std::vector<uint8_t>(56, 1)).bytes(), 0,
       fault::truncated_data, "the \"data\" chunk at byte 36 claims 4294967295 bytes but holds 56\n"},
      {"LIST claims 2^32-1 in a 100-byte file",
       riff_builder{}.chunk_claiming("LIST", 0xFFFFFFFFu, std::vector<uint8_t>(80, 1)).bytes(), 0,
       fault::truncated_data, "the \"LIST\" chunk at byte 12 claims 4294967295 bytes but holds 80\n"},
      {"an unprintable chunk id", riff_builder{}.chunk_claiming("\x01\xFF\"a", 1000, {}).bytes(), 0,
       fault::truncated_data, "the \"\\x01\\xFF\\x22a\" chunk at byte 12 claims 1000 bytes but holds 0\n"},
      {"a 14-byte format chunk",
       riff_builder{}.chunk("fmt ", {fmt16.begin(), fmt16.begin() + 14}).chunk("data", three_samples).bytes(), 0,
       fault::truncated_data, "the \"fmt \" chunk at byte 12 holds 14 bytes, too few for its 16 bytes of fields\n"},
      {"an 18-byte extensible format chunk",
       wav_of(format_body(with_tag(pcm(16), tag_extensible), true), three_samples), 0, fault::truncated_data,
       "the \"fmt \" chunk at byte 12 holds 18 bytes, too few for the 40 bytes of the extensible format\n"},

      // Encodings and shapes the reader does not decode.
      {"extensible A-law", wav_of(extensible_format_body(pcm(8), sub_format_guid(6)), {1}), 0,
       fault::unsupported_format, "unsupported encoding: A-law\n"},
      {"extensible with a foreign GUID",
       wav_of(extensible_format_body(pcm(16), foreign_guid), three_samples), 0, fault::unsupported_format,
       "unsupported encoding: extensible sub-format {00000001-0721-11D3-8644-C8C1CA000000}\n"},
      {"extensible PCM GUID with a 32-bit first field",
       wav_of(extensible_format_body(pcm(16), wide_guid), three_samples), 0, fault::unsupported_format,
       "unsupported encoding: extensible sub-format {00010001-0000-0010-8000-00AA00389B71}\n"},
      {"12-bit PCM", simple_wav(with_align(pcm(12), 2), three_samples), 0, fault::unsupported_format,
       "unsupported encoding: 12-bit PCM\n"},
      {"16-bit float", simple_wav(ieee(16), three_samples), 0, fault::unsupported_format,
       "unsupported encoding: 16-bit float\n"},
      {"extensible 64-bit PCM", wav_of(extensible_format_body(pcm(64), sub_format_guid(1)), {}), 0,
       fault::unsupported_format, "unsupported encoding: 64-bit PCM\n"},
      {"0 channels", simple_wav(pcm(16, 0), three_samples), 0, fault::unsupported_format,
       "unsupported encoding: 0 channels\n"},
      {"stereo in blocks of 2 bytes", simple_wav(with_align(pcm(16, 2), 2), three_samples), 0,
       fault::unsupported_format, "unsupported encoding: 2 channels of 16-bit PCM in blocks of 2 bytes\n"},
      {"24-bit mono in blocks of 4 bytes", simple_wav(with_align(pcm(24), 4), {}), 0, fault::unsupported_format,
       "unsupported encoding: 1 channel of 24-bit PCM in blocks of 4 bytes\n"},

      // A channel the file lacks.
      {"channel 2 of a mono file", simple_wav(pcm(16), three_samples), 2, fault::unsupported_format,
       "channel 2 was chosen, but this .wav has 1 channel\n"},
      {"channel 3 of a stereo file", simple_wav(pcm(16, 2), {}), 3, fault::unsupported_format,
       "channel 3 was chosen, but this .wav has 2 channels\n"},
      {"channel 2^32-1", simple_wav(ieee(64, 6), {}), 0xFFFFFFFFu, fault::unsupported_format,
       "channel 4294967295 was chosen, but this .wav has 6 channels\n"},
  };
  // Format tags by name, or by number when they have none here.
  const struct {
    uint16_t tag;
    const char* name;
  } tags[] = {
      {2, "MS ADPCM"}, {6, "A-law"},  {7, "mu-law"}, {0x11, "IMA ADPCM"},        {0x50, "MPEG"},
      {0x55, "MP3"},   {0, "format tag 0x0000"},     {0x1234, "format tag 0x1234"}, {0xFFFF, "format tag 0xFFFF"},
  };
  for (const auto& t : tags) {
    cases.push_back({"tag " + std::to_string(t.tag), simple_wav(with_tag(pcm(16), t.tag), three_samples), 0,
                     fault::unsupported_format, std::string("unsupported encoding: ") + t.name + "\n"});
  }
  return cases;
}

TEST(WavFile, RefusesBrokenFilesSayingWhatIsWrong) {
  for (const broken_case& c : broken_cases()) {
    const result<wav_recording> read = read_wav_file(c.file, c.channel);
    ASSERT_FALSE(read.ok()) << c.what;
    EXPECT_EQ(read.error().kind, c.kind) << c.what;
    EXPECT_EQ(read.error().message, c.message) << c.what;
  }
}

// Each prefix of a good file is read from the same memory as the whole: a
// reader that looked past the bytes it was given would find the rest.
TEST(WavFile, EveryCutOfAGoodFileFailsAtThePartItCuts) {
  const std::vector<uint8_t> whole = simple_wav(pcm(16, 2), pcm16_bytes({1, 2, 3, 4, 5, 6}));
  ASSERT_EQ(whole.size(), 56u);
  for (std::size_t size = 0; size < whole.size(); ++size) {
    const result<wav_recording> read = read_wav_file(std::span(whole).first(size));
    ASSERT_FALSE(read.ok()) << size;
    const fault expected = size < 12    ? fault::not_riff
                           : size == 12 ? fault::no_format_chunk
                           : size < 36  ? fault::truncated_data
                           : size == 36 ? fault::no_data_chunk
                                        : fault::truncated_data;
    EXPECT_EQ(read.error().kind, expected) << size;
    if (size >= 44) {
      EXPECT_EQ(read.error().message,
                "the \"data\" chunk at byte 36 claims 12 bytes but holds " + std::to_string(size - 44) + "\n");
    }
  }
  EXPECT_TRUE(read_wav_file(whole).ok());
}

TEST(ReadWholeFile, ReturnsEveryByteFromTheCurrentPosition) {
  temp_dir dir;
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65536}, std::size_t{300001}}) {
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    write_file(dir.file("input"), bytes);
    std::FILE* file = std::fopen(dir.file("input").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    const std::size_t skip = size > 0 ? 1 : 0;
    uint8_t first = 0;
    ASSERT_EQ(std::fread(&first, 1, skip, file), skip);
    const result<std::vector<uint8_t>> read = read_whole_file(file);
    std::fclose(file);
    ASSERT_TRUE(read.ok()) << size;
    EXPECT_EQ(*read, std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(skip), bytes.end())) << size;
  }
}

}  // namespace
