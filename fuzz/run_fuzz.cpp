// The whole run in-process: a fuzzed input file and fuzzed option values go
// through the header, the stretch checks, the analysis and both writers.
// The files live in a temporary directory of their own. Besides crashes,
// every run is checked for what it must never do: change its input, write
// when it failed before the analysis, or patch a ka1 file outside its
// slots and checksum.
#include "cli/driver.hpp"
#include "cli/exit_status.hpp"
#include "cli/stretch.hpp"
#include "fuzz_check.hpp"
#include "fuzz_files.hpp"
#include "run_input.hpp"
#include "support/ka1_oracle.hpp"
#include "wav/wav_reader.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace partigen;

namespace {

bool status_known(int status) {
  switch (status) {
    case exit_status::success:
    case exit_status::not_riff:
    case exit_status::no_format_chunk:
    case exit_status::no_data_chunk:
    case exit_status::truncated_data:
    case exit_status::bad_stretch:
    case exit_status::output_failed:
    case exit_status::unsupported_format:
      return true;
    default:
      return false;  // 2 cannot happen with an existing input, 6 not for a small file
  }
}

// Samples of the analysed stretch, as out.wav must hold them.
int64_t stretch_count(const run_input& in, std::span<const uint8_t> wav) {
  const read_result<format_chunk> format = read_format_chunk(wav);
  const read_result<data_chunk_header> data = read_data_chunk_header(wav);
  FUZZ_CHECK(format.ok() && data.ok());
  run_options options;
  options.begin = in.begin;
  options.end = in.end;
  options.length = in.length;
  const sample_range range = complete_stretch(options, data->data_size, format->block_align);
  return range.end - range.begin + 1;
}

void check_wave(const std::vector<uint8_t>& wave, int64_t count) {
  FUZZ_CHECK(static_cast<int64_t>(wave.size()) == 44 + 2 * count);
  const read_result<format_chunk> format = read_format_chunk(wave);
  const read_result<data_chunk_header> data = read_data_chunk_header(wave);
  FUZZ_CHECK(read_riff_header(wave).ok() && format.ok() && data.ok());
  FUZZ_CHECK(check_format(*format).ok() && format->bits_per_sample == 16);
  FUZZ_CHECK(format->samples_per_sec == 44100);
  FUZZ_CHECK(data->data_size == 2 * count && read_riff_header(wave)->riff_size == 36 + 2 * count);
}

// Only the level slots and the checksum may change, and the checksum must
// match whatever levels were written.
void check_patch(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after, int32_t trunc) {
  FUZZ_CHECK(after.size() == before.size());
  std::vector<int> levels;
  for (int32_t h = 1; h <= std::clamp(trunc, 0, 64); ++h) levels.push_back(after[static_cast<std::size_t>(290 + h)]);
  FUZZ_CHECK(after == expected_ka1_patch(before, levels));
}

// The command line that asks for the input's settings.
std::vector<std::string> arguments(const run_input& in, const work_dir& d, bool ka1_named) {
  std::vector<std::string> args = {"partigen",
                                   "-b" + std::to_string(in.begin),
                                   "-e" + std::to_string(in.end),
                                   "-l" + std::to_string(in.length),
                                   "-q" + std::to_string(in.quant),
                                   "-t" + std::to_string(in.trunc)};
  if ((in.flags & run_flags::verbose) != 0) args.push_back("-v");
  args.push_back(d.input);
  if (ka1_named) args.push_back(d.ka1);
  return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  work_dir& d = dir();
  const run_input in = decode_run_input(std::span<const uint8_t>(data, size));
  const bool ka1_named = (in.flags & run_flags::ka1_named) != 0;
  const bool ka1_is_dir = ka1_named && (in.flags & run_flags::ka1_is_dir) != 0;
  const bool ka1_exists = ka1_named && !ka1_is_dir && (in.flags & run_flags::ka1_exists) != 0;
  const bool out_blocked = (in.flags & run_flags::out_blocked) != 0;

  write_bytes(d.input, in.wav);
  std::filesystem::remove(d.wave);
  std::filesystem::remove(d.ka1);
  const uint8_t stale[] = {'s', 't', 'a', 'l', 'e'};
  if (out_blocked) {
    std::filesystem::create_directory(d.wave);
  } else if ((in.flags & run_flags::stale_out) != 0) {
    write_bytes(d.wave, stale);
  }
  const std::vector<uint8_t> ka1_before = ka1_contents(in);
  if (ka1_exists) write_bytes(d.ka1, ka1_before);
  if (ka1_is_dir) std::filesystem::create_directory(d.ka1);
  const auto wave_before = read_bytes(d.wave);

  const std::vector<std::string> args = arguments(in, d, ka1_named);
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  const int status = partigen_main(static_cast<int>(argv.size()), argv.data(), run_io{d.sink, d.sink, d.wave});

  FUZZ_CHECK(status_known(status));
  const auto input_after = read_bytes(d.input);
  FUZZ_CHECK(input_after && std::equal(input_after->begin(), input_after->end(), in.wav.begin(), in.wav.end()));
  const auto wave_after = read_bytes(d.wave);
  const auto ka1_after = ka1_is_dir ? std::nullopt : read_bytes(d.ka1);
  FUZZ_CHECK(ka1_after.has_value() == ka1_exists);
  FUZZ_CHECK(std::filesystem::is_directory(d.wave) == out_blocked);
  FUZZ_CHECK(std::filesystem::is_directory(d.ka1) == ka1_is_dir);

  const bool analysed = status == exit_status::success || status == exit_status::output_failed;
  if (!analysed) {
    FUZZ_CHECK(wave_after == wave_before);
    if (ka1_exists) FUZZ_CHECK(*ka1_after == ka1_before);
    return 0;
  }
  if (!out_blocked) {
    FUZZ_CHECK(wave_after.has_value());
    check_wave(*wave_after, stretch_count(in, in.wav));
  }
  const bool ka1_short = ka1_exists && ka1_before.size() < 1060;
  const bool failed = out_blocked || (ka1_named && (!ka1_exists || ka1_short));
  FUZZ_CHECK(status == (failed ? exit_status::output_failed : exit_status::success));
  if (ka1_short) FUZZ_CHECK(*ka1_after == ka1_before);
  if (ka1_exists && !ka1_short) check_patch(ka1_before, *ka1_after, in.trunc);
  return 0;
}
