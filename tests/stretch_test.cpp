/*
 * Tests how a stretch of samples is settled: complete_stretch fills in an end the options left at
 * 0, and check_stretch then validates options and stretch against the sample count, giving the
 * message of the first check that fails. Both tests run tables of cases.
 */
#include "cli/stretch.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace partigen;

namespace {

// Options with only begin, end and length set; every other field keeps its default.
run_options with(int32_t begin, int32_t end, int32_t length) {
  run_options options;
  options.begin = begin;
  options.end = end;
  options.length = length;
  return options;
}

// An end of 0 means none: with a length it becomes begin + length (10 + 50 = 60), otherwise the
// last sample within the first 4096, ignoring begin; 200 bytes at alignment 2 are 100 samples, so
// 99.
TEST(Stretch, CompleteStretchFillsTheEndOnlyWhenNoneWasGiven) {
  const struct {
    const char* what;
    run_options options;
    uint32_t data_size;
    uint16_t align;
    int64_t end;
  } cases[] = {
      {"given end stands", with(0, 300, 50), 200, 2, 300},
      {"-e0 with a length", with(10, 0, 50), 200, 2, 60},
      {"-b10 -l100", with(10, 0, 100), 200, 2, 110},
      {"16-bit default", with(0, 0, 0), 200, 2, 99},
      {"default stops at 4095", with(0, 0, 0), 20000, 2, 4095},
      {"default does not follow begin", with(100, 0, 0), 20000, 2, 4095},
      {"8-bit default", with(0, 0, 0), 1000, 1, 999},
      {"empty data", with(0, 0, 0), 0, 2, -1},
      {"alignment 1 counts bytes", with(0, 0, 0), 200, 1, 199},
      {"odd size truncates", with(0, 0, 0), 7, 2, 2},
      {"length past int32", with(INT32_MAX, 0, INT32_MAX), 10, 1, int64_t{INT32_MAX} * 2},
      {"size read as signed", with(0, 0, 0), 0xFFFFFFFEu, 2, -2},
  };
  for (const auto& c : cases) {
    // The size is divided by the alignment as a signed count: 7 bytes make 3 samples, 0xFFFFFFFE
    // makes -1 and so end -2, and begin plus length is formed in 64 bits.
    const sample_range range = complete_stretch(c.options, c.data_size, c.align);
    EXPECT_EQ(range.begin, c.options.begin) << c.what;
    EXPECT_EQ(range.end, c.end) << c.what;
  }
}

// The checks run in order: quant at least 1, trunc at most 4096, end not before begin, both ends
// within 0 to samples - 1, then samples / quant analysis points between 1 and 4096; a negative
// trunc passes.
TEST(Stretch, CheckStretchFirstFailingCheckGivesItsMessage) {
  const auto quant_trunc = [](int32_t q, int32_t t) {
    run_options o;
    o.quant = q;
    o.trunc = t;
    return o;
  };
  const struct {
    run_options options;
    sample_range range;
    int64_t samples;
    std::optional<std::string> message;
  } cases[] = {
      {quant_trunc(1, 64), {0, 99}, 100, std::nullopt},
      {quant_trunc(1, 4096), {0, 4095}, 4096, std::nullopt},
      {quant_trunc(1, -5), {3, 3}, 4, std::nullopt},
      {quant_trunc(2, 64), {0, 8191}, 10000, std::nullopt},
      {quant_trunc(0, 5000), {5, 1}, 0, "-q must be at least 1\n"},
      {quant_trunc(-3, 64), {0, 9}, 10, "-q must be at least 1\n"},
      {quant_trunc(1, 4097), {5, 1}, 0, "-t must be at most 4096\n"},
      {quant_trunc(1, 64), {5, 1}, 0, "stretch 5 to 1 is empty\n"},
      {quant_trunc(1, 64), {0, -1}, 0, "stretch 0 to -1 is empty\n"},
      {quant_trunc(1, 64), {-1, 10}, 100, "stretch -1 to 10 lies outside the data (100 samples)\n"},
      {quant_trunc(1, 64), {0, 100}, 100, "stretch 0 to 100 lies outside the data (100 samples)\n"},
      {quant_trunc(1, 64), {INT32_MAX, int64_t{INT32_MAX} * 2}, 100,
       "stretch 2147483647 to 4294967294 lies outside the data (100 samples)\n"},
      {quant_trunc(3, 64), {0, 1}, 100, "stretch of 2 samples makes 0 analysis points, not 1 to 4096\n"},
      {quant_trunc(1, 64), {0, 4096}, 10000, "stretch of 4097 samples makes 4097 analysis points, not 1 to 4096\n"},
      {quant_trunc(INT32_MAX, 64), {0, 99}, 100, "stretch of 100 samples makes 0 analysis points, not 1 to 4096\n"},
  };
  for (const auto& c : cases) {
    const run_result<> checked = check_stretch(c.options, c.range, c.samples);
    // Success maps to nullopt and failure to its message, so both outcomes compare in one
    // expectation.
    EXPECT_EQ(checked ? std::nullopt : std::optional(checked.error().message), c.message)
        << c.range.begin << ".." << c.range.end << " q " << c.options.quant << " t " << c.options.trunc;
  }
}

}  // namespace
