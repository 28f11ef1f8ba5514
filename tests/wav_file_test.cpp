/*
 * Tests the WAV reader and the ways it gets its bytes. Tables of files built with riff_builder and
 * the wav_builder helpers go through read_wav_file, which returns either a wav_recording (rate,
 * channels, encoding, frame count, decoded samples, warnings) or a read_failure with a kind and a
 * message, and each field is compared. read_whole_file and map_whole_file take a stdio stream and
 * return the bytes from its current position, and the mapped form reports through shrank() whether
 * the file lost bytes. Samples are decoded from those bytes when values() is called, so the
 * file_bytes must outlive the recording that reads them. The last tests truncate mapped files, map
 * sparse files past 4 GB, and check in child processes that the SIGBUS guard passes faults it does
 * not own to whatever handled them before.
 */
#include "support/riff_builder.hpp"
#include "support/run_program.hpp"
#include "support/wav_builder.hpp"
#include "wav/wav_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <limits>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace partigen;

namespace {

// Sets only the bit depth and channel count and leaves the other fields at format_fields'
// defaults. The cases below expect those defaults to read as 48000 Hz integer PCM with a block
// align that fits, since pcm(16) alone decodes as int16 at 48000.
format_fields pcm(uint16_t bits, uint16_t channels = 1) {
  format_fields format;
  format.bits = bits;
  format.channels = channels;
  return format;
}
// Tag 3 is the one the cases expect to decode as floating point; everything else is copied from
// pcm().
format_fields ieee(uint16_t bits, uint16_t channels = 1) {
  format_fields format = pcm(bits, channels);
  format.tag = 3;
  return format;
}
// These helpers take the format by value and return the changed copy, so calls nest, as in
// with_rate(pcm(16), 44100).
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
  // Used where the format body is not the plain one simple_wav writes: an extensible body, or the
  // 18-byte body that format_body(..., true) gives.
  return riff_builder{}.chunk("fmt ", format_body).chunk("data", data).bytes();
}

// The encodings that read->encoding is compared with, as a sample type and a bit depth per sample.
constexpr sample_encoding int8{sample_type::integer, 8};
constexpr sample_encoding int16{sample_type::integer, 16};
constexpr sample_encoding int24{sample_type::integer, 24};
constexpr sample_encoding int32{sample_type::integer, 32};
constexpr sample_encoding float32{sample_type::floating_point, 32};
constexpr sample_encoding float64{sample_type::floating_point, 64};

// The 32-bit extremes, used to check that mixing channels does not overflow and that both ends
// decode exactly.
constexpr int32_t int32_min = std::numeric_limits<int32_t>::min();
constexpr int32_t int32_max = std::numeric_limits<int32_t>::max();

// 16-bit mono samples for the layout cases.
const std::vector<uint8_t> three_samples = pcm16_bytes({5, -6, 7});

// channel is passed straight to read_wav_file. It is either mix_all_channels or a 1-based channel
// number, so channel 1 of a mono file is valid. samples holds one expected value per frame.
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
  // Worked values from the table. 8-bit data is unsigned and centred, so 0 becomes -128 and 200
  // becomes 72. Mixing takes the mean, so 1000 and 3000 give 2000, and int32_max with -1 gives
  // (2147483647 - 1) / 2 = 1073741823 with no overflow. The three-channel 24-bit mean is summed
  // first and then divided once: (1 + 1 + 2) / 3 = 4/3.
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
      {"an odd-sized last data chunk without its pad byte",
       riff_builder{}.chunk("fmt ", format_body(pcm(8))).chunk_claiming("data", 3, {130, 126, 128}).bytes(),
       mix_all_channels, 48000, 1, int8, {2, -2, 0}},
      {"an empty data chunk", simple_wav(pcm(24, 2), {}), 2, 48000, 2, int24, {}},
  };
  // An ASSERT inside the loop ends the whole test at the first case that fails to read, with that
  // case's name in the message.
  for (const good_case& c : cases) {
    const read_result<wav_recording> read = read_wav_file(c.file, c.channel);
    ASSERT_TRUE(read.ok()) << c.what << ": " << read.error().message;
    EXPECT_EQ(read->sample_rate, c.sample_rate) << c.what;
    EXPECT_EQ(read->channels, c.channels) << c.what;
    EXPECT_EQ(read->encoding, c.encoding) << c.what;
    // There is one value per frame whether the channels are mixed or one channel is chosen, so the
    // frame count equals the number of expected samples.
    EXPECT_EQ(read->frames, c.samples.size()) << c.what;
    EXPECT_EQ(read->samples.values(0, read->samples.size()), c.samples) << c.what;
    // None of these layouts is odd enough to warn about. That includes chunks in any order and a
    // data chunk cut only by its missing pad byte.
    EXPECT_TRUE(read->warnings.empty()) << c.what;
  }
}

// Every file in these cases is 16-bit stereo read with the default channel choice. The expected
// means show that the default mixes the channels.
struct sized_case {
  const char* what;
  std::vector<uint8_t> file;
  std::vector<double> samples;  // 16-bit stereo, mixed
  std::vector<std::string> warnings;
};

// Data sizes that streaming writers leave, the sizes of RF64 and BW64 files,
// and data chunks that hold fewer bytes than they claim or end in part of a
// frame. Three 16-bit stereo frames throughout.
TEST(WavFile, TakesTheDataSizeFromStreamsDs64AndWhatTheFileHolds) {
  // Frames are 4 bytes each: two 16-bit samples. The three frames (1,2), (3,4) and (5,6) mix to
  // 1.5, 3.5 and 5.5.
  const std::vector<uint8_t> fmt = format_body(pcm(16, 2));
  const std::vector<uint8_t> frames = pcm16_bytes({1, 2, 3, 4, 5, 6});
  const std::vector<double> mixed = {1.5, 3.5, 5.5};
  // Appends extra bytes to a copy, to give the data a partial last frame or a byte past what a
  // size claims.
  const auto plus = [](std::vector<uint8_t> bytes, const std::vector<uint8_t>& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return bytes;
  };
  // A builder whose RIFF tag and RIFF size field are set by hand: RF64 or BW64, or the sizes 0 and
  // 2^32-1.
  const auto header = [](const char* tag, uint32_t size) {
    riff_builder riff;
    riff.riff_tag = tag;
    riff.riff_size = size;
    return riff;
  };
  // Four bytes used only as the body of a LIST chunk that follows the data.
  const std::vector<uint8_t> list = {'I', 'N', 'F', 'O'};
  // Byte offsets in the messages follow from the layout. The 12-byte RIFF header plus the 8-byte
  // fmt header and its 16-byte body put data at byte 36. In the RF64 files, a 28-byte ds64 body
  // (its chunk at byte 12 with a table of no entries) moves fmt to byte 48 and data to byte 72.
  // Holding 13 bytes gives 3 whole frames and one spare byte. The samples that begin like a chunk
  // header are still read as samples: the last frame is (99 + 0) / 2 = 49.5.
  const sized_case cases[] = {
      // Streamed: the data runs to the end of the file, whole frames only,
      // and nothing is said about it.
      {"data and RIFF sizes 2^32-1",
       header("RIFF", 0xFFFFFFFFu).chunk("fmt ", fmt).chunk_claiming("data", 0xFFFFFFFFu, frames).bytes(), mixed, {}},
      {"data size 2^32-1 and a partial last frame",
       riff_builder{}.chunk("fmt ", fmt).chunk_claiming("data", 0xFFFFFFFFu, plus(frames, {7, 0, 8})).bytes(), mixed,
       {}},
      {"data size 0, the last chunk", header("RIFF", 0).chunk("fmt ", fmt).chunk_claiming("data", 0, frames).bytes(),
       mixed, {}},
      {"data size 0 and a partial last frame",
       riff_builder{}.chunk("fmt ", fmt).chunk_claiming("data", 0, plus(frames, {7})).bytes(), mixed, {}},
      {"data size 0, samples that begin like a chunk too large for the file",
       riff_builder{}.chunk("fmt ", fmt).chunk_claiming("data", 0, pcm16_bytes({0x494C, 0x5453, 99, 0})).bytes(),
       {(0x494C + 0x5453) / 2.0, 49.5}, {}},

      // An empty data chunk that other chunks follow stays empty.
      {"data size 0, then LIST", riff_builder{}.chunk("fmt ", fmt).chunk("data", {}).chunk("LIST", list).bytes(), {},
       {}},
      {"data size 0, then the format chunk", riff_builder{}.chunk("data", {}).chunk("fmt ", fmt).bytes(), {}, {}},

      // RF64 and BW64: sizes of 2^32-1 come from ds64.
      {"RF64, the data size in ds64",
       header("RF64", 0xFFFFFFFFu).chunk("ds64", ds64_body(72, 12, 3)).chunk("fmt ", fmt)
           .chunk_claiming("data", 0xFFFFFFFFu, frames).chunk("LIST", list).bytes(),
       mixed, {}},
      {"BW64, a data chunk with a 32-bit size of its own",
       header("BW64", 0xFFFFFFFFu).chunk("ds64", ds64_body(0, 0, 0)).chunk("fmt ", fmt).chunk("data", frames)
           .chunk("LIST", list).bytes(),
       mixed, {}},
      {"BW64, other chunks sized by the table in its order",
       header("BW64", 0xFFFFFFFFu).chunk("ds64", ds64_body(0, 12, 3, {{"JUNK", 2}, {"LIST", 0}, {"JUNK", 5}}))
           .chunk_claiming("JUNK", 0xFFFFFFFFu, {0, 0}).chunk_claiming("JUNK", 0xFFFFFFFFu, {0, 0, 0, 0, 0, 0})
           .chunk("fmt ", fmt).chunk_claiming("data", 0xFFFFFFFFu, frames).bytes(),
       mixed, {}},
      {"RF64 streamed: ds64 data size 0, nothing after the data",
       header("RF64", 0xFFFFFFFFu).chunk("ds64", ds64_body(0, 0, 0)).chunk("fmt ", fmt)
           .chunk_claiming("data", 0xFFFFFFFFu, plus(frames, {9})).bytes(),
       mixed, {}},
      {"RF64 cut short: ds64 claims 2^32 data bytes",
       header("RF64", 0xFFFFFFFFu).chunk("ds64", ds64_body(0, 0x100000000, 0)).chunk("fmt ", fmt)
           .chunk_claiming("data", 0xFFFFFFFFu, plus(frames, {9})).bytes(),
       mixed, {"the \"data\" chunk at byte 72 claims 4294967296 bytes but holds 13: its 3 whole frames are read\n"}},

      // Fewer bytes than the data chunk claims, or a partial last frame.
      {"data cut short", riff_builder{}.chunk("fmt ", fmt).chunk_claiming("data", 1000, plus(frames, {9, 9})).bytes(),
       mixed, {"the \"data\" chunk at byte 36 claims 1000 bytes but holds 14: its 3 whole frames are read\n"}},
      {"data cut short after one frame",
       riff_builder{}.chunk("fmt ", fmt).chunk_claiming("data", 12, {1, 0, 2, 0}).bytes(), {1.5},
       {"the \"data\" chunk at byte 36 claims 12 bytes but holds 4: its 1 whole frame is read\n"}},
      {"RIFF size 0, data of 7 bytes",
       header("RIFF", 0).chunk("fmt ", fmt).chunk("data", {1, 0, 2, 0, 9, 9, 9}).bytes(),
       {1.5},
       {"the \"data\" chunk at byte 36 holds 7 bytes, which end in part of a 4-byte frame: its 1 whole frame is "
        "read\n"}},
      {"data of 14 bytes before the format chunk",
       riff_builder{}.chunk("data", plus(frames, {9, 9})).chunk("fmt ", fmt).bytes(), mixed,
       {"the \"data\" chunk at byte 12 holds 14 bytes, which end in part of a 4-byte frame: its 3 whole frames are "
        "read\n"}},
      {"data of 3 bytes", riff_builder{}.chunk("fmt ", fmt).chunk("data", {1, 0, 2}).bytes(), {},
       {"the \"data\" chunk at byte 36 holds 3 bytes, which end in part of a 4-byte frame: it holds no whole frame\n"}},
  };
  // read_wav_file is called without a channel here, so the default choice applies.
  for (const sized_case& c : cases) {
    const read_result<wav_recording> read = read_wav_file(c.file);
    ASSERT_TRUE(read.ok()) << c.what << ": " << read.error().message;
    EXPECT_EQ(read->channels, 2) << c.what;
    EXPECT_EQ(read->frames, c.samples.size()) << c.what;
    EXPECT_EQ(read->samples.values(0, read->samples.size()), c.samples) << c.what;
    // The warnings must match exactly, including their count and the trailing newline. Cases that
    // expect none require an empty list.
    EXPECT_EQ(read->warnings, c.warnings) << c.what;
  }
}

// The frames are decoded where they are read: any stretch, read alone,
// is those frames of the whole, in every layout (three bytes to a sample,
// channels mixed or one chosen, floats).
TEST(WavFile, AnyStretchReadsAsThoseFramesOfTheWhole) {
  // 45000 bytes of a pattern that repeats only every 251 bytes. That is 5000 frames of three
  // 24-bit channels, 45000 frames of 8-bit mono, or 5625 frames of 64-bit float, so every stretch
  // below fits in every layout.
  std::vector<uint8_t> data;
  for (int i = 0; i < 5000 * 3 * 3; ++i) data.push_back(static_cast<uint8_t>((i * 37 + i / 7) % 251));
  const struct {
    format_fields format;
    uint32_t channel;
  } layouts[] = {{pcm(24, 3), mix_all_channels}, {pcm(24, 3), 2}, {pcm(8, 1), mix_all_channels}, {ieee(64, 1), 1}};
  for (const auto& layout : layouts) {
    const std::vector<uint8_t> file = wav_of(format_body(layout.format), data);
    const read_result<wav_recording> read = read_wav_file(file, layout.channel);
    ASSERT_TRUE(read.ok()) << read.error().message;
    const int64_t frames = read->samples.size();
    const std::vector<double> whole = read->samples.values(0, frames);
    // The first frame, a short run at an odd offset, the last frame, 4096 frames from frame 123,
    // and the whole. All of them need at least 4219 frames, which every layout has.
    for (const auto& [first, count] : {std::pair<int64_t, int64_t>{0, 1}, {1, 7}, {frames - 1, 1}, {123, 4096}, {0, frames}}) {
      const std::vector<double> part = read->samples.values(first, count);
      for (int64_t i = 0; i < count; ++i) {
        const double expected = whole[static_cast<std::size_t>(first + i)];
        const double got = part[static_cast<std::size_t>(i)];
        // Arbitrary 8-byte patterns can decode to NaN, which never equals itself, so two NaNs
        // count as a match.
        ASSERT_TRUE(got == expected || (std::isnan(got) && std::isnan(expected))) << first << " + " << i;
      }
    }
  }
}

// kind is the read_fault the failure must carry, and message is its full text, newline included.
struct broken_case {
  std::string what;
  std::vector<uint8_t> file;
  uint32_t channel;
  read_fault kind;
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
  // The first 11 bytes of a RIFF header, one short of the 12 that include the form type.
  const std::vector<uint8_t> eleven_bytes = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V'};
  // Not of the family that carries a format tag: the tail differs.
  const std::array<uint8_t, 16> foreign_guid = {1, 0, 0, 0, 0x21, 0x07, 0xD3, 0x11,
                                                0x86, 0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00};
  // The right tail, but a first field beyond 16 bits.
  std::array<uint8_t, 16> wide_guid = sub_format_guid(1);
  // The third byte lies in the first GUID field, stored little-endian, so that field grows from
  // 00000001 to 00010001, as the expected message shows.
  wide_guid[2] = 1;
  // Offsets in these messages work the same way. In "format chunk claims more...", a 6-byte data
  // chunk at byte 12 ends at 12 + 8 + 6 = 26. In the RF64 and BW64 cases, a ds64 body grows from
  // 28 bytes by 12 for each table entry, so with one entry the next chunk starts at 12 + 8 + 40 =
  // 60. The "holds 26" there is the 2 bytes of the JUNK or LIST body plus the 24-byte fmt chunk
  // after it. Stereo 16-bit PCM needs blocks of 4 bytes, so an align of 2 is refused.
  std::vector<broken_case> cases = {
      // Not a RIFF/WAVE file.
      {"empty", {}, 0, read_fault::not_riff, "this file doesn't look like a .wav\n"},
      {"11 bytes", eleven_bytes, 0, read_fault::not_riff, "this file doesn't look like a .wav\n"},
      {"RIFX", framed("RIFX", "WAVE"), 0, read_fault::not_riff, "this file doesn't look like a .wav\n"},
      {"RF64 with form type AVI", framed("RF64", "AVI "), 0, read_fault::not_riff, "this file doesn't look like a .wav\n"},
      {"form type AVI", framed("RIFF", "AVI "), 0, read_fault::not_riff, "this file doesn't look like a .wav\n"},

      // A chunk missing.
      {"only the RIFF header", riff_builder{}.bytes(), 0, read_fault::no_format_chunk, "this .wav has no \"fmt \" chunk\n"},
      {"data but no format", riff_builder{}.chunk("data", three_samples).bytes(), 0, read_fault::no_format_chunk,
       "this .wav has no \"fmt \" chunk\n"},
      {"\"fmt\" without its blank", riff_builder{}.chunk("fmt", fmt16).chunk("data", three_samples).bytes(), 0,
       read_fault::no_format_chunk, "this .wav has no \"fmt \" chunk\n"},
      {"format but no data", riff_builder{}.chunk("fmt ", fmt16).chunk("LIST", {1, 2, 3}).bytes(), 0,
       read_fault::no_data_chunk, "this .wav has no \"data\" chunk\n"},

      // Sizes the bytes do not back.
      {"cut in a chunk header", riff_builder{}.chunk("fmt ", fmt16).raw({'d', 'a', 't'}).bytes(), 0,
       read_fault::truncated_data, "the chunk header at byte 36 holds 3 of its 8 bytes\n"},
      {"format chunk cut", riff_builder{}.chunk_claiming("fmt ", 16, {1, 0, 1, 0, 0x80, 0xBB, 0, 0, 0, 0}).bytes(), 0,
       read_fault::truncated_data, "the \"fmt \" chunk at byte 12 claims 16 bytes but holds 10\n"},
      {"data cut short before its first whole frame",
       riff_builder{}.chunk("fmt ", format_body(pcm(16, 2))).chunk_claiming("data", 200, {1, 2, 3}).bytes(), 0,
       read_fault::truncated_data, "the \"data\" chunk at byte 36 claims 200 bytes but holds 3\n"},
      {"data cut short before the format chunk",
       riff_builder{}.chunk_claiming("data", 200, std::vector<uint8_t>(100, 1)).bytes(), 0, read_fault::truncated_data,
       "the \"data\" chunk at byte 12 claims 200 bytes but holds 100\n"},
      {"format chunk claims more than the file holds after a good data chunk",
       riff_builder{}.chunk("data", three_samples).chunk_claiming("fmt ", 16, {1, 0, 1, 0}).bytes(), 0,
       read_fault::truncated_data, "the \"fmt \" chunk at byte 26 claims 16 bytes but holds 4\n"},
      {"LIST claims 2^32-1 in a 100-byte file",
       riff_builder{}.chunk_claiming("LIST", 0xFFFFFFFFu, std::vector<uint8_t>(80, 1)).bytes(), 0,
       read_fault::truncated_data, "the \"LIST\" chunk at byte 12 claims 4294967295 bytes but holds 80\n"},
      {"an unprintable chunk id", riff_builder{}.chunk_claiming("\x01\xFF\"a", 1000, {}).bytes(), 0,
       read_fault::truncated_data, "the \"\\x01\\xFF\\x22a\" chunk at byte 12 claims 1000 bytes but holds 0\n"},
      {"a 14-byte format chunk",
       riff_builder{}.chunk("fmt ", {fmt16.begin(), fmt16.begin() + 14}).chunk("data", three_samples).bytes(), 0,
       read_fault::truncated_data, "the \"fmt \" chunk at byte 12 holds 14 bytes, too few for its 16 bytes of fields\n"},
      {"an 18-byte extensible format chunk",
       wav_of(format_body(with_tag(pcm(16), tag_extensible), true), three_samples), 0, read_fault::truncated_data,
       "the \"fmt \" chunk at byte 12 holds 18 bytes, too few for the 40 bytes of the extensible format\n"},

      // Encodings and shapes the reader does not decode.
      {"extensible A-law", wav_of(extensible_format_body(pcm(8), sub_format_guid(6)), {1}), 0,
       read_fault::unsupported_format, "unsupported encoding: A-law\n"},
      {"extensible with a foreign GUID",
       wav_of(extensible_format_body(pcm(16), foreign_guid), three_samples), 0, read_fault::unsupported_format,
       "unsupported encoding: extensible sub-format {00000001-0721-11D3-8644-C8C1CA000000}\n"},
      {"extensible PCM GUID with a 32-bit first field",
       wav_of(extensible_format_body(pcm(16), wide_guid), three_samples), 0, read_fault::unsupported_format,
       "unsupported encoding: extensible sub-format {00010001-0000-0010-8000-00AA00389B71}\n"},
      {"12-bit PCM", simple_wav(with_align(pcm(12), 2), three_samples), 0, read_fault::unsupported_format,
       "unsupported encoding: 12-bit PCM\n"},
      {"16-bit float", simple_wav(ieee(16), three_samples), 0, read_fault::unsupported_format,
       "unsupported encoding: 16-bit float\n"},
      {"extensible 64-bit PCM", wav_of(extensible_format_body(pcm(64), sub_format_guid(1)), {}), 0,
       read_fault::unsupported_format, "unsupported encoding: 64-bit PCM\n"},
      {"0 channels", simple_wav(pcm(16, 0), three_samples), 0, read_fault::unsupported_format,
       "unsupported encoding: 0 channels\n"},
      {"stereo in blocks of 2 bytes", simple_wav(with_align(pcm(16, 2), 2), three_samples), 0,
       read_fault::unsupported_format, "unsupported encoding: 2 channels of 16-bit PCM in blocks of 2 bytes\n"},
      {"24-bit mono in blocks of 4 bytes", simple_wav(with_align(pcm(24), 4), {}), 0, read_fault::unsupported_format,
       "unsupported encoding: 1 channel of 24-bit PCM in blocks of 4 bytes\n"},

      // A channel the file lacks.
      {"channel 2 of a mono file", simple_wav(pcm(16), three_samples), 2, read_fault::unsupported_format,
       "channel 2 was chosen, but this .wav has 1 channel\n"},
      {"channel 3 of a stereo file", simple_wav(pcm(16, 2), {}), 3, read_fault::unsupported_format,
       "channel 3 was chosen, but this .wav has 2 channels\n"},
      {"channel 2^32-1", simple_wav(ieee(64, 6), {}), 0xFFFFFFFFu, read_fault::unsupported_format,
       "channel 4294967295 was chosen, but this .wav has 6 channels\n"},
  };
  // Format tags by name, or by number when they have none here.
  const struct {
    // A format tag given in a plain fmt chunk, and the name the refusal message should use for it.
    uint16_t tag;
    const char* name;
  } tags[] = {
      {2, "MS ADPCM"}, {6, "A-law"},  {7, "mu-law"}, {0x11, "IMA ADPCM"},        {0x50, "MPEG"},
      {0x55, "MP3"},   {0, "format tag 0x0000"},     {0x1234, "format tag 0x1234"}, {0xFFFF, "format tag 0xFFFF"},
  };
  // Each tag goes into an otherwise good 16-bit mono file. The case name is the tag in decimal,
  // and the message carries the name from the table.
  for (const auto& t : tags) {
    cases.push_back({"tag " + std::to_string(t.tag), simple_wav(with_tag(pcm(16), t.tag), three_samples), 0,
                     read_fault::unsupported_format, std::string("unsupported encoding: ") + t.name + "\n"});
  }

  // RF64 and BW64 files whose "ds64" chunk is missing, short, or gives
  // sizes the file does not back.
  const auto wide = [](const char* tag) {
    riff_builder riff;
    riff.riff_tag = tag;
    riff.riff_size = 0xFFFFFFFFu;
    return riff;
  };
  // A ds64 body with no table, 28 bytes long: the base size the "too few" messages count against.
  // The data size field is 12, 3 frames of mono 16-bit. Its first 20 bytes make the short ds64
  // below.
  const std::vector<uint8_t> ds64_12 = ds64_body(0, 12, 3);
  std::vector<uint8_t> ds64_20(ds64_12.begin(), ds64_12.begin() + 20);
  const std::vector<broken_case> wide_cases = {
      {"RF64 without ds64", wide("RF64").chunk("fmt ", fmt16).chunk("data", three_samples).bytes(), 0,
       read_fault::truncated_data, "this \"RF64\" file has no \"ds64\" chunk at byte 12 to give its sizes\n"},
      {"BW64 with ds64 after the format chunk",
       wide("BW64").chunk("fmt ", fmt16).chunk("ds64", ds64_12).chunk("data", three_samples).bytes(), 0,
       read_fault::truncated_data, "this \"BW64\" file has no \"ds64\" chunk at byte 12 to give its sizes\n"},
      {"RF64 header alone", wide("RF64").bytes(), 0, read_fault::truncated_data,
       "the chunk header at byte 12 holds 0 of its 8 bytes\n"},
      {"ds64 of 20 bytes", wide("RF64").chunk("ds64", ds64_20).chunk("fmt ", fmt16).bytes(), 0,
       read_fault::truncated_data, "the \"ds64\" chunk at byte 12 holds 20 bytes, too few for its 28 bytes of sizes\n"},
      {"ds64 whose table lacks an entry",
       [&] {
         // Two entries make the body 52 bytes. Cutting off 12 leaves 40, one entry short of the
         // table's count.
         std::vector<uint8_t> body = ds64_body(0, 6, 3, {{"JUNK", 4}, {"LIST", 4}});
         body.resize(body.size() - 12);
         return wide("RF64").chunk("ds64", body).chunk("fmt ", fmt16).bytes();
       }(),
       0, read_fault::truncated_data, "the \"ds64\" chunk at byte 12 holds 40 bytes, too few for its table of 2 sizes\n"},
      {"ds64 with a table of 2^32-1 sizes",
       [&] {
         std::vector<uint8_t> body = ds64_12;
         // Bytes 24 to 27 hold the table's entry count, set here to 2^32-1 in a 28-byte body.
         for (std::size_t i = 24; i < 28; ++i) body[i] = 0xFF;
         return wide("RF64").chunk("ds64", body).chunk("fmt ", fmt16).bytes();
       }(),
       0, read_fault::truncated_data,
       "the \"ds64\" chunk at byte 12 holds 28 bytes, too few for its table of 4294967295 sizes\n"},
      {"ds64 cut short", wide("RF64").chunk_claiming("ds64", 28, {1, 2, 3}).bytes(), 0, read_fault::truncated_data,
       "the \"ds64\" chunk at byte 12 claims 28 bytes but holds 3\n"},
      {"a chunk of 2^32-1 that the table lacks",
       wide("RF64").chunk("ds64", ds64_body(0, 6, 3, {{"LIST", 2}})).chunk_claiming("JUNK", 0xFFFFFFFFu, {1, 2})
           .chunk("fmt ", fmt16).bytes(),
       0, read_fault::truncated_data, "the \"JUNK\" chunk at byte 60 claims 4294967295 bytes but holds 26\n"},
      {"a chunk whose table size passes the end of the file",
       wide("BW64")
           .chunk("ds64", ds64_body(0, 6, 3, {{"LIST", 0x100000002}}))
           .chunk_claiming("LIST", 0xFFFFFFFFu, {1, 2})
           .chunk("fmt ", fmt16)
           .bytes(),
       0, read_fault::truncated_data, "the \"LIST\" chunk at byte 60 claims 4294967298 bytes but holds 26\n"},
      {"a format chunk of 2^32-1 in RF64, its table size too large",
       wide("RF64").chunk("ds64", ds64_body(0, 6, 3, {{"fmt ", 17}})).chunk_claiming("fmt ", 0xFFFFFFFFu, fmt16)
           .bytes(),
       0, read_fault::truncated_data, "the \"fmt \" chunk at byte 60 claims 17 bytes but holds 16\n"},
  };
  // The RF64 and BW64 cases are appended after the tag cases, so the test walks every list in
  // order.
  cases.insert(cases.end(), wide_cases.begin(), wide_cases.end());
  return cases;
}

TEST(WavFile, RefusesBrokenFilesSayingWhatIsWrong) {
  // Every case must fail with exactly the expected kind and message. Reading must not stop at the
  // first problem some other check would find.
  for (const broken_case& c : broken_cases()) {
    const read_result<wav_recording> read = read_wav_file(c.file, c.channel);
    ASSERT_FALSE(read.ok()) << c.what;
    EXPECT_EQ(read.error().kind, c.kind) << c.what;
    EXPECT_EQ(read.error().message, c.message) << c.what;
  }
}

// Each prefix of a good file is read from the same memory as the whole: a
// reader that looked past the bytes it was given would find the rest. A
// prefix that cuts the data chunk after a whole frame gives the whole
// frames it holds.
TEST(WavFile, EveryCutOfAGoodFileFailsAtThePartItCutsOrReadsItsWholeFrames) {
  // 56 bytes: a 12-byte RIFF header, a 24-byte fmt chunk, an 8-byte data header at byte 36, and 12
  // bytes of data (3 frames of 4 bytes).
  const std::vector<uint8_t> whole = simple_wav(pcm(16, 2), pcm16_bytes({1, 2, 3, 4, 5, 6}));
  ASSERT_EQ(whole.size(), 56u);
  const std::vector<double> mixed = {1.5, 3.5, 5.5};
  // Every proper prefix is tried, from 0 bytes to 55. The whole 56-byte file is checked after the
  // loop.
  for (std::size_t size = 0; size < whole.size(); ++size) {
    // The prefix is a view into the same vector, so any read past its end would find real bytes
    // rather than a crash.
    const read_result<wav_recording> read = read_wav_file(std::span(whole).first(size));
    const std::string held = std::to_string(size - 44);
    // From 48 bytes on, at least one whole frame lies past the data header at 44. Example: size 50
    // holds 6 data bytes, (50 - 44) / 4 = 1 frame, and a warning with "holds 6".
    if (size >= 48) {
      ASSERT_TRUE(read.ok()) << size << ": " << read.error().message;
      const std::size_t frames = (size - 44) / 4;
      EXPECT_EQ(read->samples.values(0, read->samples.size()),
                std::vector<double>(mixed.begin(), mixed.begin() + static_cast<std::ptrdiff_t>(frames)));
      EXPECT_EQ(read->warnings, std::vector<std::string>{"the \"data\" chunk at byte 36 claims 12 bytes but holds " +
                                                         held + ": " + (frames == 1 ? "its 1 whole frame is read\n"
                                                                                    : "its 2 whole frames are read\n")})
          << size;
      continue;
    }
    ASSERT_FALSE(read.ok()) << size;
    // Under 12 bytes is no RIFF header. Exactly 12 has no chunks. 13 to 35 cuts into the fmt
    // chunk. Exactly 36 ends after fmt with no data. 37 to 47 cuts into the data header, or leaves
    // less than one frame of data.
    const read_fault expected = size < 12    ? read_fault::not_riff
                           : size == 12 ? read_fault::no_format_chunk
                           : size < 36  ? read_fault::truncated_data
                           : size == 36 ? read_fault::no_data_chunk
                                        : read_fault::truncated_data;
    EXPECT_EQ(read.error().kind, expected) << size;
    // Only from 44 bytes on is the data header whole, so the message can name its claimed size. A
    // prefix that cuts the header reports the header instead.
    if (size >= 44) {
      EXPECT_EQ(read.error().message, "the \"data\" chunk at byte 36 claims 12 bytes but holds " + held + "\n");
    }
  }
  // Uncut, the file reads with no warning, unlike every prefix that still reads.
  const read_result<wav_recording> read = read_wav_file(whole);
  ASSERT_TRUE(read.ok());
  EXPECT_TRUE(read->warnings.empty());
}

TEST(WavFile, ReadWholeFileReturnsEveryByteFromTheCurrentPosition) {
  temp_dir dir;
  // Sizes of 0, 1, 65536 and 300001 cover an empty file, a file emptied by the one skipped byte,
  // and reads that need several buffers.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65536}, std::size_t{300001}}) {
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    write_file(dir.file("input"), bytes);
    std::FILE* file = std::fopen(dir.file("input").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // One byte is read through the stream first, so the result must begin where the stream stands.
    // An empty file has nothing to skip.
    const std::size_t skip = size > 0 ? 1 : 0;
    uint8_t first = 0;
    ASSERT_EQ(std::fread(&first, 1, skip, file), skip);
    const read_result<std::vector<uint8_t>> read = read_whole_file(file);
    std::fclose(file);
    ASSERT_TRUE(read.ok()) << size;
    EXPECT_EQ(*read, std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(skip), bytes.end())) << size;
  }
}

// Bytes that differ from their neighbours and from any shifted copy.
std::vector<uint8_t> numbered_bytes(std::size_t size) {
  // The byte at i is i * 7 + i / 251, taken mod 256. A shift by any count shows up as a mismatch
  // in the comparisons.
  std::vector<uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

// A regular file is mapped, from wherever the stream stands: after bytes
// the stream has read (and buffered beyond), after a seek, at its end.
TEST(WavFile, MapWholeFileStartsWhereTheStreamStands) {
  temp_dir dir;
  // Three 4096-byte pages and 17 more bytes, so the mapped length does not end on a page boundary.
  const std::vector<uint8_t> bytes = numbered_bytes(3 * 4096 + 17);
  write_file(dir.file("input"), bytes);
  const struct {
    const char* what;
    std::size_t read;  // bytes read through the stream first
    std::size_t seek;  // then the stream set to this offset; 0: left where the read put it
  } cases[] = {
      {"the start", 0, 0},        {"one byte read", 1, 0},           {"a page read", 4096, 0},
      {"a seek into a page", 0, 5000}, {"a seek to the last byte", 0, bytes.size() - 1},
      {"read to the end", bytes.size(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::FILE* file = std::fopen(dir.file("input").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // Reading through stdio can pull more than c.read bytes into its buffer. The expected start is
    // the stream's position, not how far the descriptor has read.
    std::vector<uint8_t> skipped(c.read);
    ASSERT_EQ(std::fread(skipped.data(), 1, c.read, file), c.read);
    if (c.seek != 0) {
      // fseeko with off_t lets the offset be set as the stream's own type.
      ASSERT_EQ(fseeko(file, static_cast<off_t>(c.seek), SEEK_SET), 0);
    }
    // seek 0 means "no seek", so the start is where the read left the stream.
    const std::size_t start = c.seek != 0 ? c.seek : c.read;
    read_result<file_bytes> mapped = map_whole_file(file);
    // The stream is closed before the bytes are checked, so the mapping must not depend on the
    // stream staying open.
    std::fclose(file);
    ASSERT_TRUE(mapped.ok()) << mapped.error().message;
    const std::span<const uint8_t> got = mapped->bytes();
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.end()),
              std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end()));
    // Nothing truncates these files, so shrank() must stay false.
    EXPECT_FALSE(mapped->shrank());
  }
}

// A FIFO cannot be mapped: its bytes are read as they arrive, more than a
// pipe holds at once, after those the stream has already read.
TEST(WavFile, MapWholeFileReadsWhatCannotBeMapped) {
  temp_dir dir;
  const std::string path = dir.file("pipe");
  // A FIFO has no size and cannot be mapped, which sends map_whole_file down its reading path.
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // 300001 bytes, more than a pipe buffers at once, so the reader has to wait for the writer
  // several times.
  const std::vector<uint8_t> bytes = numbered_bytes(300001);
  std::thread writer([path, bytes] {
    // Opening for writing waits for the reader below.
    const int descriptor = open(path.c_str(), O_WRONLY);
    // If the open fails the thread just ends. The reader's fopen, which is blocked on the same
    // rendezvous, then decides the test.
    if (descriptor < 0) return;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = write(descriptor, bytes.data() + sent, bytes.size() - sent);
      // A failed or zero-length write stops the loop, and the descriptor is still closed. The
      // close is what gives the reader its end of file.
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    close(descriptor);
  });
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    // The writer may still be blocked in open waiting for a reader. Joining it would hang, so it
    // is detached before the test fails.
    writer.detach();  // still waiting for a reader
    FAIL() << "could not open the FIFO";
  }
  uint8_t first[3] = {};
  // These three bytes, and whatever stdio buffered beyond them, are taken before map_whole_file
  // runs. The result must start at byte 3 anyway.
  ASSERT_EQ(std::fread(first, 1, 3, file), 3u);
  read_result<file_bytes> read = map_whole_file(file);
  std::fclose(file);
  // map_whole_file has read to end of file, which comes only after the writer closes, so the join
  // does not block for long.
  writer.join();
  ASSERT_TRUE(read.ok()) << read.error().message;
  // Moved, the bytes stay those that were read.
  const file_bytes kept = std::move(*read);
  EXPECT_EQ(std::vector<uint8_t>(kept.bytes().begin(), kept.bytes().end()),
            std::vector<uint8_t>(bytes.begin() + 3, bytes.end()));
  EXPECT_FALSE(kept.shrank());
}

// A file mapped through map_whole_file, opened and read as the command line
// does.
struct mapped_wav {
  // Declared before wav, so it is destroyed after wav. The decoded frames read from these bytes
  // for as long as wav exists.
  file_bytes bytes;
  // Starts as a failure, so a file that fails to open or map leaves wav not ok and the tests'
  // ASSERT on wav reports it.
  read_result<wav_recording> wav = read_failure{read_fault::no_data_chunk, ""};

  explicit mapped_wav(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr) << path;
    if (file == nullptr) return;
    read_result<file_bytes> mapped = map_whole_file(file);
    std::fclose(file);
    EXPECT_TRUE(mapped.ok()) << path;
    if (!mapped) return;
    bytes = std::move(*mapped);
    // The recording is read from the mapped span that this object owns, not from a copy.
    wav = read_wav_file(bytes.bytes());
  }
};

// Values run from -15000 to 14999. Frame 4095 gives 28665 - 15000 = 13665.
int16_t sample_at(std::size_t i) { return static_cast<int16_t>(static_cast<int>(i * 7 % 30000) - 15000); }

// Another process truncating the input while it is analysed: the frames the
// file still holds read right, those it lost read as zeros, and shrank()
// says so, for each mapping on its own thread. One file is cut at a page
// boundary (its lost pages fault), one inside its last page (the rest of
// that page reads as zeros without a fault), one is left whole.
TEST(WavFile, MapWholeFileAFileTruncatedWhileMappedReadsZerosWhereItShrankAndSaysSo) {
  temp_dir dir;
  // 200000 mono 16-bit frames make a file of 44 + 400000 = 400044 bytes, about 98 pages of 4096.
  constexpr std::size_t frame_count = 200000;
  std::vector<int16_t> samples(frame_count);
  for (std::size_t i = 0; i < frame_count; ++i) samples[i] = sample_at(i);
  const std::vector<uint8_t> file = simple_wav(pcm(16), pcm16_bytes(samples));
  // 131072 is a multiple of the page size, so whole pages are lost. 44 + 2 * 199000 = 398044 falls
  // 732 bytes into a page. The third cut leaves the file whole.
  const std::size_t cuts[] = {65536 * 2, 44 + 2 * 199000, file.size()};
  std::vector<std::thread> threads;
  for (std::size_t f = 0; f < std::size(cuts); ++f) {
    const std::string path = dir.file("input" + std::to_string(f) + ".wav");
    write_file(path, file);
    // Each thread maps its own file. The mappings and any fault handling run at the same time on
    // different threads.
    threads.emplace_back([path, cut = cuts[f], whole = file.size()] {
      mapped_wav input(path);
      ASSERT_TRUE(input.wav.ok()) << input.wav.error().message;
      const decoded_frames& frames = input.wav->samples;
      ASSERT_EQ(frames.size(), static_cast<int64_t>(frame_count));
      // A read before the truncation, which shows the mapping holds the true samples to begin
      // with.
      EXPECT_EQ(frames.values(0, 4096)[4095], sample_at(4095));
      // The file is cut through its path while the mapping stays open. The frames' next read sees
      // the shorter file.
      ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(cut)), 0);

      const std::vector<double> all = frames.values(0, frames.size());
      std::size_t wrong = 0;
      for (std::size_t i = 0; i < frame_count; ++i) {
        // Frame i fills bytes 44 + 2i to 44 + 2i + 2, so it survives only if that end is within
        // the cut. At cut 131072, frames 0 to 65513 survive.
        const bool held = 44 + 2 * i + 2 <= cut;
        if (all[i] != (held ? sample_at(i) : 0)) ++wrong;
      }
      EXPECT_EQ(wrong, 0u) << path;
      // shrank() must be true exactly for the two cut files and false for the whole one.
      EXPECT_EQ(input.bytes.shrank(), cut < whole) << path;
    });
  }
  for (std::thread& thread : threads) thread.join();
}

// Sizes past 32 bits: the data chunk of an RF64 file whose ds64 says
// 2^32 + 12 bytes, and of a RIFF file streamed to its end, in a sparse file
// (only the first and last pages are written).
TEST(WavFile, MapWholeFileReadsDataChunksPastFourGigabytes) {
  // A mapping over 4 GB needs a size_t wider than 32 bits.
  if (sizeof(std::size_t) < 8) GTEST_SKIP() << "no room to map more than 4 GB";
  // 2^32 + 12 bytes is 2^30 + 3 stereo frames, a count that 32-bit chunk sizes cannot express.
  constexpr uint64_t data_size = 0x100000000 + 12;
  const std::vector<uint8_t> fmt = format_body(pcm(16, 2));
  riff_builder rf64;
  rf64.riff_tag = "RF64";
  rf64.riff_size = 0xFFFFFFFFu;
  // The first RF64 header gets its data size and frame count from ds64, since its data chunk
  // claims 2^32-1. The data body is left empty here and is written into the file at its far end.
  rf64.chunk("ds64", ds64_body(72 + data_size, data_size, data_size / 4)).chunk("fmt ", fmt);
  rf64.chunk_claiming("data", 0xFFFFFFFFu, {});
  riff_builder streamed;
  // A RIFF file whose data size is 2^32-1. As in the streamed cases above, the data runs to the
  // end of the file.
  streamed.riff_size = 0xFFFFFFFFu;
  streamed.chunk("fmt ", fmt).chunk_claiming("data", 0xFFFFFFFFu, {});
  temp_dir dir;
  for (const riff_builder& header : {rf64, streamed}) {
    const std::vector<uint8_t> head = header.bytes();
    const std::vector<uint8_t> last = pcm16_bytes({100, 300, -7, -9, 32767, 32767});
    const std::string path = dir.file("long.wav");
    {
      const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ASSERT_GE(descriptor, 0);
      // The end of the data, where the last 12 bytes are written. The gap between the header and
      // that point is left as a hole.
      const auto end = static_cast<off_t>(head.size() + data_size);
      const bool written = pwrite(descriptor, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size()) &&
                           pwrite(descriptor, last.data(), last.size(), end - static_cast<off_t>(last.size())) ==
                               static_cast<ssize_t>(last.size());
      struct stat info {};
      fstat(descriptor, &info);
      close(descriptor);
      ASSERT_TRUE(written);
      // If more than 16 MiB of blocks were allocated, the hole was filled in. The test skips
      // rather than run with a file of over 4 GB on disk.
      if (info.st_blocks * 512 > (off_t{1} << 24)) {
        std::filesystem::remove(path);
        GTEST_SKIP() << "the temporary directory does not hold sparse files";
      }
    }
    mapped_wav input(path);
    ASSERT_TRUE(input.wav.ok()) << input.wav.error().message;
    EXPECT_TRUE(input.wav->warnings.empty());
    ASSERT_EQ(input.wav->frames, data_size / 4);
    const decoded_frames& frames = input.wav->samples;
    // The last three frames mix to (100 + 300) / 2 = 200, (-7 - 9) / 2 = -8 and 32767. The frame
    // before them lies in the hole and reads as 0.
    EXPECT_EQ(frames.values(frames.size() - 4, 4), (std::vector<double>{0, 200, -8, 32767}));
    // The first frames lie in the hole too, right after the header, so they read as zeros.
    EXPECT_EQ(frames.values(0, 2), (std::vector<double>{0, 0}));
    EXPECT_FALSE(input.bytes.shrank());
    std::filesystem::remove(path);
  }
}

// A SIGBUS from a mapping of someone else's is none of the guard's: it goes
// to the handler that was there before, or ends the program as it would
// have. Each case runs in a fresh process, so that the guard is installed
// over what the case set up.
void map_a_file_then_fault_outside_it(const std::string& folder) {
  // A file for the guard's own mapping, and a separate 8192-byte file that the guard never maps.
  const std::string guarded = folder + "/guarded.wav";
  const std::string other = folder + "/other";
  write_file(guarded, simple_wav(pcm(16), pcm16_bytes({1, 2, 3})));
  write_file(other, std::vector<uint8_t>(8192, 1));
  mapped_wav input(guarded);
  struct sigaction now {};
  // After the mapping, the SIGBUS handler should be the guard, installed with SA_SIGINFO. The
  // handlers the cases install do not set that flag, so exit 3 means the guard is not in place.
  sigaction(SIGBUS, nullptr, &now);
  if (!input.wav.ok() || (now.sa_flags & SA_SIGINFO) == 0) std::_Exit(3);  // no guard installed
  const int descriptor = open(other.c_str(), O_RDWR);
  // Two pages of the other file are mapped shared. Cutting the file to 0 bytes then leaves both
  // pages past its end.
  void* mapping = mmap(nullptr, 8192, PROT_READ, MAP_SHARED, descriptor, 0);
  if (descriptor < 0 || mapping == MAP_FAILED || ftruncate(descriptor, 0) != 0) std::_Exit(4);
  // Reading the second page of the cut mapping raises SIGBUS. The volatile read keeps the compiler
  // from dropping the load.
  const uint8_t byte = static_cast<const volatile uint8_t*>(mapping)[4096];
  // Getting here means the fault came back. Exit 0 reports a zero byte read through, and exit 5
  // any other byte.
  std::_Exit(byte == 0 ? 0 : 5);  // the fault was swallowed
}

TEST(WavFileDeathTest, MappingGuardPassesOtherFaultsToTheHandlerBeforeIt) {
  // The threadsafe style runs the statement in a freshly started process, so the guard there is
  // installed over the handler that the statement itself set first.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  temp_dir dir;
  // The handler installed before the mapping exits with 42. That exit code shows the guard passed
  // the foreign fault on to it.
  EXPECT_EXIT(
      {
        struct sigaction own {};
        own.sa_handler = [](int) { std::_Exit(42); };
        sigemptyset(&own.sa_mask);
        sigaction(SIGBUS, &own, nullptr);
        map_a_file_then_fault_outside_it(dir.path().string());
      },
      testing::ExitedWithCode(42), "");
}

TEST(WavFileDeathTest, MappingGuardLeavesOtherFaultsToTheDefaultAction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  temp_dir dir;
#ifdef PARTIGEN_SANITIZE
  // A sanitizer's handler reports the fault and ends the program its own way.
  const auto ended = [](int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 0); };
#else
  // With the default action restored, the unhandled SIGBUS kills the process by that signal.
  const auto ended = testing::KilledBySignal(SIGBUS);
#endif
  // No handler is installed first, so the guard's previous action is the default one.
  EXPECT_EXIT(map_a_file_then_fault_outside_it(dir.path().string()), ended, "");
}

}  // namespace
