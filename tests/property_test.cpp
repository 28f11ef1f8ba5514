// Properties of whole runs over a few hundred generated files, run
// in-process: whatever the file and the options, the input is never
// changed, "out.wav" always matches the stretch, a ka1 file changes only in
// its level slots and checksum, the table agrees with the patch, and a run
// that fails before the analysis writes nothing.
#include "cli/driver.hpp"
#include "cli/options.hpp"
#include "cli/exit_status.hpp"
#include "support/cli_case.hpp"
#include "support/ka1_oracle.hpp"
#include "support/run_program.hpp"
#include "support/wav_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace partigen;

namespace {

// The faults are drawn by casting a number from 1 to 6 to this type, so none must stay first and
// the six faults must keep filling the values 1 to 6.
enum class injected_fault { none, riff_tag, fmt_tag, data_tag, cut_header, unsupported, data_ends_early };

// One generated run: the wav to write, an optional corruption of it, the options for the command
// line, and the state of the ka1 file and out.wav before the run.
struct run_case {
  std::string what;
  wav_builder wav;
  injected_fault injected = injected_fault::none;
  std::size_t cut = 0;  // with cut_header: bytes of the file kept
  run_options options;
  bool ka1_named = false;
  std::optional<std::vector<uint8_t>> ka1;  // nothing: the named file is missing
  bool stale_out = false;
};

class generator {
 public:
  explicit generator(uint32_t seed) : rng_(seed) {}

  // Every draw comes from the one engine in a fixed order, so a seed always gives the same cases;
  // reordering or adding draws changes every case after that point.
  run_case next() {
    run_case c;
    const bool eight_bit = chance(0.3);
    const int64_t samples = sample_count();
    c.wav = eight_bit ? wav_builder::pcm8(samples8(samples)) : wav_builder::pcm16(samples16(samples));
    // For a file of 300 bytes of 8-bit samples, block_align 2 makes the default end 149 instead of
    // 299.
    if (chance(0.1)) c.wav.block_align = eight_bit ? 2 : 1;  // accepted, but the default end counts otherwise
    c.wav.samples_per_sec = pick<int32_t>({8000, 22050, 44100, 96000});
    if (chance(0.05) && !c.wav.data.empty()) c.wav.data.pop_back();  // an odd 16-bit byte, or one sample less
    choose_options(c, samples);
    choose_ka1(c);
    c.stale_out = chance(0.3);
    if (chance(0.25)) inject_fault(c);
    c.what = describe(c, eight_bit);
    return c;
  }

 private:
  bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
  // Both bounds are inclusive, so pick draws an index from 0 to size - 1.
  int64_t between(int64_t low, int64_t high) { return std::uniform_int_distribution<int64_t>(low, high)(rng_); }
  template <class T>
  T pick(std::initializer_list<T> values) {
    return *(values.begin() + between(0, static_cast<int64_t>(values.size()) - 1));
  }

  int64_t sample_count() {
    // About 5% of files get 0 to 3 samples, 60% get 4 to 300, 27% get 301 to 2000, and 8% get 4000
    // to 5000, which is past the cap of 4095 on the default end.
    const double roll = std::uniform_real_distribution<double>(0, 1)(rng_);
    if (roll < 0.05) return between(0, 3);
    if (roll < 0.65) return between(4, 300);
    if (roll < 0.92) return between(301, 2000);
    return between(4000, 5000);
  }

  // Noise, a tone, silence, a constant or the extremes, in 16-bit range.
  std::vector<int32_t> shape(int64_t count, int32_t low, int32_t high) {
    std::vector<int32_t> values(static_cast<std::size_t>(count));
    // One kind is chosen for the whole buffer; constant and period are drawn whatever the kind.
    const int kind = static_cast<int>(between(0, 4));
    const int32_t constant = static_cast<int32_t>(between(low, high));
    const double period = static_cast<double>(between(1, 400));
    for (std::size_t i = 0; i < values.size(); ++i) {
      switch (kind) {
        case 0: values[i] = static_cast<int32_t>(between(low, high)); break;
        case 1: {
          const double mid = (low + high) / 2.0;
          const double wave = std::sin(6.283185307179586 * static_cast<double>(i) / period);
          // For the 16-bit range, mid is -0.5 and the swing is 0.9 × 32767.5, so the peaks stay
          // near ±29491 and inside the range.
          values[i] = static_cast<int32_t>(mid + (high - mid) * 0.9 * wave);
          break;
        }
        case 2: values[i] = 0; break;
        case 3: values[i] = constant; break;
        // Alternates the two extremes, starting with low.
        default: values[i] = i % 2 == 0 ? low : high; break;
      }
    }
    return values;
  }
  std::vector<int16_t> samples16(int64_t count) {
    std::vector<int16_t> out;
    // shape keeps every value within -32768..32767, so the narrowing cast keeps each value
    // unchanged.
    for (const int32_t v : shape(count, -32768, 32767)) out.push_back(static_cast<int16_t>(v));
    return out;
  }
  std::vector<uint8_t> samples8(int64_t count) {
    std::vector<uint8_t> out;
    for (const int32_t v : shape(count, 0, 255)) out.push_back(static_cast<uint8_t>(v));
    return out;
  }

  // Mostly stretches that can be analysed, some that reach outside the data
  // or make too few or too many points.
  void choose_options(run_case& c, int64_t samples) {
    run_options& o = c.options;
    o.verbose = chance(0.2);
    // With 0 samples the upper bound becomes 0, so begin is 0 even though no sample exists.
    const auto inside = [&] { return static_cast<int32_t>(between(0, std::max<int64_t>(samples - 1, 0))); };
    switch (between(0, 3)) {
      case 0: break;  // the default stretch
      case 1: o.begin = inside(); break;
      case 2:
        o.begin = inside();
        // In 90% of cases end lies from begin to the last sample; otherwise it ranges from -10 to
        // samples + 10, which can put it before begin or past the data.
        o.end = chance(0.9) ? static_cast<int32_t>(between(o.begin, std::max<int64_t>(samples - 1, o.begin)))
                              : static_cast<int32_t>(between(-10, samples + 10));
        break;
      default:
        o.begin = inside();
        // A length up to samples - begin can end the stretch one past the data: with 100 samples,
        // begin 40 and length 60 give end 100, which analysed_count rejects.
        o.length = static_cast<int32_t>(between(chance(0.1) ? -5 : 0, std::max<int64_t>(samples - o.begin, 1)));
        break;
    }
    // This overrides whatever begin the switch chose.
    if (chance(0.03)) o.begin = pick<int32_t>({-1, -2147483647 - 1, 2147483647});
    const double q = std::uniform_real_distribution<double>(0, 1)(rng_);
    // quant is 1 in 60% of cases, 2 to 5 in 35%, and 0, -1 or 9999 otherwise.
    o.quant = q < 0.6 ? 1 : q < 0.95 ? static_cast<int32_t>(between(2, 5)) : pick<int32_t>({0, -1, 9999});
    const double t = std::uniform_real_distribution<double>(0, 1)(rng_);
    // trunc is 64 in 40% of cases, 1 to 120 in 45%, zero or negative in 10%, and 4096 or above in
    // 5%; 4097 and the maximum exceed 4096 and are rejected.
    o.trunc = t < 0.4    ? 64
                : t < 0.85 ? static_cast<int32_t>(between(1, 120))
                : t < 0.95 ? pick<int32_t>({0, -3, -2147483647 - 1})
                           : pick<int32_t>({4096, 4097, 2147483647});
    if (o.trunc == 4096 && samples > 300) o.trunc = 200;  // keeps the sine count small
  }

  void choose_ka1(run_case& c) {
    c.ka1_named = chance(0.5);
    // Half of the runs name no ka1 file; 15% of the named ones get no file written, which the
    // program sees as missing.
    if (!c.ka1_named || chance(0.15)) return;
    // Sizes below 1060 come up 15% of the time, exactly 1060 about 25%, and larger otherwise; the
    // test expects only files of at least 1060 bytes to be patched.
    const int64_t size = chance(0.15) ? between(0, 1059) : chance(0.3) ? 1060 : between(1061, 1400);
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(between(0, 255));
    c.ka1 = bytes;
  }

  void inject_fault(run_case& c) {
    c.injected = static_cast<injected_fault>(between(1, 6));
    switch (c.injected) {
      case injected_fault::riff_tag: c.wav.riff_tag = pick<const char*>({"RIFX", "RF64", "riff", "RIF"}); break;
      case injected_fault::fmt_tag: c.wav.fmt_tag = pick<const char*>({"fmt", "FMT ", "data"}); break;
      case injected_fault::data_tag:
        if (chance(0.5)) {
          c.wav.data_tag = pick<const char*>({"LIST", "fact", "dat"});
        } else {
          // The test expects a format chunk lengthened to 18 bytes to end in no_data_chunk, the
          // same as a renamed data tag.
          c.wav.fmt_size = 18;
          c.wav.fmt_extra = {0, 0};
        }
        break;
      // Keeps 0 to 43 bytes, always fewer than the 44 of the headers written here.
      case injected_fault::cut_header: c.cut = static_cast<std::size_t>(between(0, 43)); break;
      case injected_fault::unsupported:
        switch (between(0, 4)) {
          case 0: c.wav.channels = 2; break;
          case 1: c.wav.format_tag = pick<uint16_t>({0, 3, 0xFFFE}); break;
          case 2: c.wav.bits_per_sample = pick<uint16_t>({0, 12, 24, 32}); break;
          case 3: c.wav.block_align = pick<uint16_t>({0, 3, 4}); break;
          default: c.wav.channels = 0; break;
        }
        break;
      case injected_fault::data_ends_early:
        // The declared data size claims more bytes than follow it, sometimes at or past the signed
        // 32-bit limit.
        c.wav.data_size = static_cast<uint32_t>(c.wav.data.size()) + pick<uint32_t>({1, 2, 1000});
        if (chance(0.3)) c.wav.data_size = pick<uint32_t>({0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu});
        break;
      case injected_fault::none: break;
    }
  }

  static std::string describe(const run_case& c, bool eight_bit) {
    const run_options& o = c.options;
    char text[256];
    // Anything past 255 characters is cut off; the fault is printed as its enum number.
    std::snprintf(text, sizeof text, "%s %zu bytes fault %d cut %zu -b%d -e%d -l%d -q%d -t%d%s ka1 %s%s",
                  eight_bit ? "8-bit" : "16-bit", c.wav.data.size(), static_cast<int>(c.injected), c.cut, o.begin,
                  o.end, o.length, o.quant, o.trunc, o.verbose ? " -v" : "",
                  !c.ka1_named ? "none" : c.ka1 ? std::to_string(c.ka1->size()).c_str() : "missing",
                  c.stale_out ? " stale out.wav" : "");
    return text;
  }

  std::mt19937 rng_;
};

// The number of samples in the stretch as the program must complete it, or
// 0 when that stretch cannot be analysed.
int64_t analysed_count(const run_case& c) {
  const run_options& o = c.options;
  const auto bytes = static_cast<int64_t>(c.wav.data.size());
  // The 16-bit sample count uses integer division, so an odd trailing byte is not counted.
  const int64_t samples = c.wav.bits_per_sample == 8 ? bytes : bytes / 2;
  int64_t end = o.end;
  // The test calls this only for cases without an injected fault, so block_align is 1 or 2 here.
  // An end of 0 falls back to begin + length, or to the last block capped at 4095: 1000 bytes at
  // block_align 2 give 499, but at block_align 1 they give 999, past the 500 samples. The int64
  // math keeps begin + length from overflowing.
  if (end == 0) end = o.length != 0 ? int64_t{o.begin} + o.length : std::min<int64_t>(bytes / c.wav.block_align - 1, 4095);
  const int64_t count = end - o.begin + 1;
  // With begin 10 and end 9, count is 0 and the stretch is rejected.
  if (o.quant < 1 || o.trunc > 4096 || o.begin < 0 || count < 1 || end >= samples) return 0;
  // The stretch must give 1 to 4096 points after quantising: count 3 with quant 5 gives 0 points.
  if (count / o.quant < 1 || count / o.quant > 4096) return 0;
  return count;
}

int expected_failure(const run_case& c) {
  switch (c.injected) {
    case injected_fault::riff_tag: return exit_status::not_riff;
    case injected_fault::fmt_tag: return exit_status::no_format_chunk;
    case injected_fault::data_tag: return exit_status::no_data_chunk;
    case injected_fault::cut_header:
      // A cut below 12 bytes is expected to fail the RIFF check, one below 36 the format chunk,
      // and one up to 43 the data chunk.
      return c.cut < 12 ? exit_status::not_riff : c.cut < 36 ? exit_status::no_format_chunk : exit_status::no_data_chunk;
    case injected_fault::unsupported: return exit_status::unsupported_format;
    case injected_fault::data_ends_early: return exit_status::truncated_data;
    case injected_fault::none: break;
  }
  // A case with no injected fault can only fail on its stretch.
  return exit_status::bad_stretch;
}

// The command line that asks for the case's options.
std::vector<std::string> arguments(const run_case& c, const std::string& input, const std::string& ka1) {
  const run_options& o = c.options;
  // All five numeric options are always passed, including the zeros that analysed_count treats as
  // unset.
  std::vector<std::string> args = {"-b" + std::to_string(o.begin), "-e" + std::to_string(o.end),
                                   "-l" + std::to_string(o.length), "-q" + std::to_string(o.quant),
                                   "-t" + std::to_string(o.trunc)};
  if (o.verbose) args.push_back("-v");
  args.push_back(input);
  // The path is passed even when no file was written there.
  if (c.ka1_named) args.push_back(ka1);
  return args;
}

std::string text_of(std::FILE* stream) {
  std::string text;
  // The run leaves the stream positioned after its output, so reading must start from the
  // beginning.
  std::rewind(stream);
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, got);
  return text;
}

std::optional<std::vector<uint8_t>> contents(const std::string& path) {
  // Returns nothing for a file that is missing, so a missing file is never confused with an empty
  // one.
  if (!std::filesystem::exists(path)) return std::nullopt;
  return read_file(path);
}

TEST(Property, RunPropertiesHoldForGeneratedFilesAndOptions) {
  temp_dir dir;
  const std::string input = dir.file("in.wav");
  const std::string wave = dir.file("out.wav");
  const std::string ka1 = dir.file("voice.ka1");
  const std::vector<uint8_t> stale = {'s', 't', 'a', 'l', 'e'};
  // A fixed seed makes every failure reproducible, and the scoped trace names the case that
  // failed.
  generator generate(20261211);
  int analysed = 0;
  int failed_early = 0;

  for (int index = 0; index < 400; ++index) {
    const run_case c = generate.next();
    SCOPED_TRACE("case " + std::to_string(index) + ": " + c.what);
    std::vector<uint8_t> file = c.wav.bytes();
    if (c.injected == injected_fault::cut_header) file.resize(c.cut);
    // Files left by the previous case are removed first, so only this case's setup is on disk.
    std::filesystem::remove(wave);
    std::filesystem::remove(ka1);
    write_file(input, file);
    if (c.stale_out) write_file(wave, stale);
    if (c.ka1) write_file(ka1, *c.ka1);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out != nullptr && err != nullptr);

    const int status = run_in_process(arguments(c, input, ka1), run_io{out, err, wave});
    const std::string out_text = text_of(out);
    const std::string err_text = text_of(err);
    std::fclose(out);
    std::fclose(err);

    EXPECT_EQ(read_file(input), file) << "the input changed";
    // Any injected fault counts as an early failure, even when the stretch itself could be
    // analysed.
    const int64_t count = c.injected == injected_fault::none ? analysed_count(c) : 0;
    const std::optional<std::vector<uint8_t>> wave_after = contents(wave);
    const std::optional<std::vector<uint8_t>> ka1_after = contents(ka1);

    if (count == 0) {
      ++failed_early;
      EXPECT_EQ(status, expected_failure(c)) << err_text;
      // A failed run must leave an earlier out.wav as it was and must not create one.
      EXPECT_EQ(wave_after, c.stale_out ? std::optional(stale) : std::nullopt) << "out.wav written by a failed run";
      EXPECT_EQ(ka1_after, c.ka1) << "ka1 file touched by a failed run";
      EXPECT_EQ(out_text.find("harmonics:"), std::string::npos);
      continue;
    }
    ++analysed;
    // A named ka1 file that is missing or shorter than 1060 bytes makes the run report
    // output_failed, but the analysis and out.wav are still expected.
    const bool ka1_refused = c.ka1_named && (!c.ka1 || c.ka1->size() < 1060);
    EXPECT_EQ(status, ka1_refused ? exit_status::output_failed : exit_status::success) << err_text;

    ASSERT_TRUE(wave_after.has_value());
    // out.wav is always 16-bit, even for 8-bit input: a 44-byte header plus 2 bytes per analysed
    // sample, so 300 samples give 644 bytes.
    ASSERT_EQ(wave_after->size(), static_cast<std::size_t>(44 + 2 * count));
    // Only the 44 header bytes are compared, taken from a builder given count zero samples; the
    // sample bytes are not checked.
    const std::vector<uint8_t> header = wav_builder::pcm16(std::vector<int16_t>(static_cast<std::size_t>(count))).bytes();
    EXPECT_TRUE(std::equal(header.begin(), header.begin() + 44, wave_after->begin())) << "header of out.wav";

    const std::vector<int> levels = table_levels(out_text);
    // The table has one row per sine, so its row count is trunc, or none when trunc is zero or
    // negative.
    EXPECT_EQ(levels.size(), static_cast<std::size_t>(std::max(c.options.trunc, 0)));
    // A short or missing ka1 file must come out of the run exactly as it went in.
    if (!c.ka1 || c.ka1->size() < 1060) {
      EXPECT_EQ(ka1_after, c.ka1);
      continue;
    }
    ASSERT_TRUE(ka1_after.has_value());
    // The oracle rebuilds the expected file from the original bytes and the levels read from the
    // table.
    EXPECT_EQ(*ka1_after, expected_ka1_patch(*c.ka1, levels));
  }
  // Both kinds of run must have come up, or the properties were not tried.
  EXPECT_GT(analysed, 150);
  // Both counts must reach a minimum, or too few runs of that kind were tried for the properties
  // to mean much.
  EXPECT_GT(failed_early, 100);
}

}  // namespace
