/*
 * Tests the WAV header reader, the format check, the sample loader and the sample view and dump
 * against byte images built by wav_builder. Header records are read in order (RIFF, format, data
 * header), and status_of reports the first that fails. Samples are loaded from a temporary file
 * through a FILE handle. sample_view then reads the loaded bytes as unsigned 8-bit or signed
 * 16-bit little-endian samples, and sample_dump prints a stretch of them.
 */
#include "support/run_program.hpp"
#include "support/wav_builder.hpp"
#include "wav/sample_dump.hpp"
#include "wav/sample_load.hpp"
#include "wav/wav_reader.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using namespace partigen;

namespace {

// Copies the first size bytes; size must not exceed bytes.size().
std::vector<uint8_t> prefix(const std::vector<uint8_t>& bytes, std::size_t size) {
  return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)};
}

// The fault of the first header record that fails, or none.
std::optional<read_fault> status_of(const std::vector<uint8_t>& bytes) {
  // Each later read is reached only when the earlier ones succeed, so a file broken in several
  // places reports its earliest fault.
  if (const auto riff = read_riff_header(bytes); !riff) return riff.error().kind;
  if (const auto format = read_format_chunk(bytes); !format) return format.error().kind;
  if (const auto data = read_data_chunk_header(bytes); !data) return data.error().kind;
  return std::nullopt;
}

TEST(WavReader, WavHeaderEachShortFileFailsAtTheRecordItCannotFill) {
  const std::vector<uint8_t> good = wav_builder::pcm16({1, 2}).bytes();
  // The header ends at byte 44: RIFF record 0..11, format chunk 12..35 (8-byte chunk header plus
  // 16-byte body), data chunk header 36..43. A prefix of 20 bytes, for example, has a whole RIFF
  // record but cuts the format chunk, so it fails with no_format_chunk.
  for (std::size_t size = 0; size < 44; ++size) {
    const read_fault expected = size < 12   ? read_fault::not_riff
                           : size < 36 ? read_fault::no_format_chunk
                                       : read_fault::no_data_chunk;
    EXPECT_EQ(status_of(prefix(good, size)), expected) << size << " bytes";
  }
  EXPECT_EQ(status_of(good), std::nullopt);
}

TEST(WavReader, WavHeaderTagsMustMatchAllFourBytes) {
  const struct {
    const char* what;
    wav_builder wav;
    std::optional<read_fault> expected;
  } cases[] = {
      {"RIFX", [] { auto w = wav_builder::pcm16({0}); w.riff_tag = "RIFX"; return w; }(), read_fault::not_riff},
      {"RF64", [] { auto w = wav_builder::pcm16({0}); w.riff_tag = "RF64"; return w; }(), read_fault::not_riff},
      {"RIF\\0", [] { auto w = wav_builder::pcm16({0}); w.riff_tag = "RIF"; return w; }(), read_fault::not_riff},
      {"fmt without blank", [] { auto w = wav_builder::pcm16({0}); w.fmt_tag = "fmt"; return w; }(),
       read_fault::no_format_chunk},
      {"LIST before data", [] { auto w = wav_builder::pcm16({0}); w.data_tag = "LIST"; return w; }(),
       read_fault::no_data_chunk},
      {"18-byte format body", [] {
         // A declared size of 18 with two real extra bytes fails, while a declared 18 over a
         // 16-byte body passes. So the data header is expected right after a 16-byte body, at byte
         // 36, whatever fmt_size says.
         auto w = wav_builder::pcm16({0});
         w.fmt_size = 18;
         w.fmt_extra = {0, 0};
         return w;
       }(), read_fault::no_data_chunk},
      {"size 18 but a 16-byte body", [] { auto w = wav_builder::pcm16({0}); w.fmt_size = 18; return w; }(),
       std::nullopt},
      {"form type not WAVE, RIFF size wrong", [] {
         // The form type and the RIFF size field are not checked: a wrong form type with a wrong
         // size still reads without fault.
         auto w = wav_builder::pcm16({0});
         w.form_type = "AVI ";
         w.riff_size = 7;
         return w;
       }(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(status_of(c.wav.bytes()), c.expected) << c.what;
}

TEST(WavReader, WavHeaderDecodesFieldsWithTheirSignedness) {
  wav_builder w = wav_builder::pcm16({});
  // 0xFFFE lands in a signed 16-bit field and reads as -2. channels is unsigned, so 65535 stays
  // 65535.
  w.format_tag = 0xFFFE;
  w.channels = 65535;
  w.samples_per_sec = -5;
  w.data_size = 0x80000000u;
  const std::vector<uint8_t> bytes = w.bytes();
  const read_result<format_chunk> format = read_format_chunk(bytes);
  const read_result<data_chunk_header> data = read_data_chunk_header(bytes);
  ASSERT_TRUE(format.ok() && data.ok());
  EXPECT_EQ(format->format_tag, -2);
  EXPECT_EQ(format->channels, 65535);
  EXPECT_EQ(format->samples_per_sec, -5);
  EXPECT_EQ(data->data_size, 0x80000000u);
  EXPECT_EQ(format_listing(*format),
            "format chunk ...\n"
            "chunk size  : 16\n"
            "format tag  : -2\n"
            "channels    : 65535\n"
            "samples/sec : -5\n"
            "bytes/sec   : -10\n"
            "block align : 2\n"
            "bits/sample : 16\n");
  // data_size is held unsigned but listed as signed 32-bit, so 0x80000000 prints as -2147483648.
  EXPECT_EQ(data_chunk_listing(*data), "data chunk ...\nchunk size  : -2147483648\n");
}

TEST(WavReader, FormatTestAcceptsOnlyMonoPcmOf8Or16BitsWithAlignment1Or2) {
  const struct {
    int16_t format_tag;
    uint16_t channels, bits, align;
    bool supported;
  } cases[] = {
      {1, 1, 16, 2, true},  {1, 1, 8, 1, true},   {1, 1, 8, 2, true},   {1, 1, 16, 1, true},
      {1, 2, 16, 4, false}, {1, 2, 16, 2, false}, {3, 1, 16, 2, false}, {-2, 1, 16, 2, false},
      {0, 1, 16, 2, false}, {1, 1, 24, 2, false}, {1, 1, 32, 2, false}, {1, 1, 16, 0, false},
      {1, 1, 16, 3, false}, {1, 1, 8, 4, false},  {1, 0, 16, 2, false},
  };
  // Only tag and channels are set; the rejection message is checked once here, and the table below
  // checks only ok().
  format_chunk stereo;
  stereo.format_tag = 1;
  stereo.channels = 2;
  EXPECT_EQ(check_format(stereo).error().message, "wav file type not supported\n");
  // Accepted are exactly tag 1, one channel, 8 or 16 bits, and block align 1 or 2, in any pairing
  // of those; every other row is refused.
  for (const auto& c : cases) {
    format_chunk format;
    format.format_tag = c.format_tag;
    format.channels = c.channels;
    format.bits_per_sample = c.bits;
    format.block_align = c.align;
    EXPECT_EQ(check_format(format).ok(), c.supported)
        << "tag " << c.format_tag << " channels " << c.channels << " bits " << c.bits << " align " << c.align;
  }
}

// Loads from a file holding `bytes`, positioned at its start.
read_result<std::vector<uint8_t>> load_from(const std::vector<uint8_t>& bytes, uint32_t data_size) {
  temp_dir dir;
  write_file(dir.file("data"), bytes);
  // The file is closed before returning; the result owns its bytes in a vector.
  std::FILE* file = std::fopen(dir.file("data").c_str(), "rb");
  read_result<std::vector<uint8_t>> load = load_samples(file, data_size);
  std::fclose(file);
  return load;
}

TEST(WavReader, SampleLoadLoadsExactlyTheDataSize) {
  // Only the claimed 3 of the 5 bytes are taken; a zero claim on an empty file also succeeds.
  const auto load = load_from({1, 2, 3, 4, 5}, 3);
  ASSERT_TRUE(load.ok());
  EXPECT_EQ(*load, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(load_from({}, 0).ok());
}

// A data size the file does not hold: what it held and what was claimed.
// Claims this large would take seconds to fill if they were allocated.
TEST(WavReader, SampleLoadReportsWhatAShortFileHeldWithoutAllocatingTheClaim) {
  const struct {
    std::size_t held;
    uint32_t size;
    const char* message;
  } cases[] = {
      {100, 200, "unexpected end of file\n100\n200\n"},
      {1000, 0x7FFFFFFFu, "unexpected end of file\n1000\n2147483647\n"},
      {1000, 0x80000000u, "unexpected end of file\n1000\n-2147483648\n"},
      {1000, 0xFFFFFFFFu, "unexpected end of file\n1000\n-1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    // The message gives the bytes held, then the claim as signed 32-bit, so 0xFFFFFFFF prints as
    // -1.
    const auto load = load_from(std::vector<uint8_t>(c.held, 7), c.size);
    ASSERT_FALSE(load.ok());
    EXPECT_EQ(load.error().kind, read_fault::truncated_data);
    EXPECT_EQ(load.error().message, c.message);
  }
}

TEST(WavReader, SampleLoadGrowsPastItsFirstChunk) {
  std::vector<uint8_t> bytes(300000);
  // i * 7 wraps at 256, so bytes placed at the wrong offset after growing would not match the
  // prefix.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  const auto load = load_from(bytes, 250001);
  ASSERT_TRUE(load.ok());
  EXPECT_EQ(*load, prefix(bytes, 250001));
}

TEST(WavReader, SamplesEightBitIsUnsignedAndSixteenBitSignedLittleEndian) {
  // 0xC8 is 200 as an 8-bit sample. As 16-bit little-endian: C8 00 is 200, 00 80 is 0x8000 =
  // -32768, FF 7F is 32767.
  const std::vector<uint8_t> bytes = {0xC8, 0x00, 0x00, 0x80, 0xFF, 0x7F, 0x12};
  const sample_view eight{bytes, true};
  EXPECT_EQ(eight.count(), 7);
  EXPECT_EQ(eight.at(0), 200);
  const sample_view sixteen{bytes, false};
  EXPECT_EQ(sixteen.count(), 3);  // the odd last byte belongs to no sample
  EXPECT_EQ(sixteen.at(0), 200);
  EXPECT_EQ(sixteen.at(1), -32768);
  EXPECT_EQ(sixteen.at(2), 32767);
}

TEST(WavReader, SampleDumpPrintsOnlyExistingSamplesOfTheStretch) {
  // 17 bytes give 8 sixteen-bit samples (0..7) and 17 eight-bit ones (0..16).
  const std::vector<uint8_t> bytes = {10, 0, 20, 0, 30, 0, 0, 0x80, 5, 0, 6, 0, 7, 0, 8, 0, 9};
  const sample_view sixteen{bytes, false};
  // Both ends are inclusive. The index is printed 3 wide, 16-bit values 8 wide and 8-bit values 4
  // wide.
  EXPECT_EQ(sample_dump(sixteen, 2, 3), "  2:      30\n  3:  -32768\n");
  // An end past the last sample is cut to sample 7; a negative start is cut to 0; a start after
  // the end prints nothing.
  EXPECT_EQ(sample_dump(sixteen, 7, 100), "  7:       8\n");
  EXPECT_EQ(sample_dump(sixteen, -5, 0), "  0:      10\n");
  EXPECT_EQ(sample_dump(sixteen, 5, 4), "");
  const sample_view eight{bytes, true};
  EXPECT_EQ(sample_dump(eight, 16, 40), " 16:   9\n");
  // Byte 0x80 is printed as unsigned 128, not -128.
  EXPECT_EQ(sample_dump(eight, 6, 7), "  6:   0\n  7: 128\n");
  EXPECT_EQ(sample_dump(sample_view{{}, true}, 0, 10), "");
}

}  // namespace
