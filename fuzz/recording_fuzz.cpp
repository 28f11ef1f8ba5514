// Whole runs in-process with the long options that read any WAV file and
// find or take the period: a fuzzed file under --auto, --period,
// --frequency or --any-wav, with a fuzzed channel and region. Besides
// crashes, every run is checked for what it must never do: change its
// input, write anything when it failed, or write an out.wav that does not
// hold whole 16-bit samples behind a canonical header.
//
// Input: byte 0 chooses the mode (low two bits) and whether -v, a region, a
// ka1 file, --json (32) and --each (64, the file twice) are given; byte 1 the channel (0 mixes); bytes 2..9 a
// region (-b and -e, 16 bits each, then a period or frequency of 32 bits
// as a decimal with two places); the rest is the WAV file.
#include "cli/driver.hpp"
#include "cli/exit_status.hpp"
#include "fuzz_check.hpp"
#include "fuzz_files.hpp"
#include "support/ka1_oracle.hpp"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace partigen;

namespace {

uint32_t u32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  work_dir& d = dir();
  constexpr std::size_t prefix = 10;
  uint8_t settings[prefix] = {};
  for (std::size_t i = 0; i < prefix && i < size; ++i) settings[i] = data[i];
  const uint8_t* wav = size > prefix ? data + prefix : data + size;
  const std::size_t wav_size = size > prefix ? size - prefix : 0;

  std::vector<std::string> args = {"partigen"};
  const char* modes[] = {"--auto", "--period=", "--frequency=", "--any-wav"};
  const int mode = settings[0] & 3;
  std::string choice = modes[mode];
  if (mode == 1 || mode == 2) {
    const uint32_t value = u32(settings + 6);
    choice += std::to_string(value / 100) + "." + std::to_string(value % 100 / 10) + std::to_string(value % 10);
  }
  args.push_back(choice);
  if ((settings[0] & 4) != 0) args.push_back("-v");
  if (settings[1] != 0) args.push_back("--channel=" + std::to_string(settings[1] % 4));
  if ((settings[0] & 8) != 0) {
    args.push_back("-b" + std::to_string(settings[2] | settings[3] << 8));
    args.push_back("-e" + std::to_string(settings[4] | settings[5] << 8));
  }
  if (mode == 3) args.push_back("-t" + std::to_string(settings[7] % 80));
  const bool json = (settings[0] & 32) != 0;
  const bool each = (settings[0] & 64) != 0;
  if (json) args.push_back("--json");
  if (each) {
    args.push_back("--out=" + (d.path / "{name}.out.wav").string());
    args.push_back("--each");
    args.push_back(d.input);
  }
  args.push_back(d.input);
  const bool ka1_named = !each && (settings[0] & 16) != 0;
  // Not text, and its checksum right: a ka1 file as the program patches it.
  const std::vector<uint8_t> ka1_before = ka1_with_checksum(1100, 0xA5);
  std::filesystem::remove(d.wave);
  if (ka1_named) {
    args.push_back(d.ka1);
    write_bytes(d.ka1, ka1_before);
  }
  write_bytes(d.input, std::span<const uint8_t>(wav, wav_size));

  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  const int status = partigen_main(static_cast<int>(argv.size()), argv.data(), run_io{d.sink, d.sink, d.wave});

  const auto input_after = read_bytes(d.input);
  if (each) {
    // The same file twice: the second would write the first's resynthesis
    // and is refused (status 10); the first writes it when it succeeds.
    const std::string each_wave = (d.path / "in.out.wav").string();
    FUZZ_CHECK(input_after && input_after->size() == wav_size && std::equal(input_after->begin(), input_after->end(), wav));
    FUZZ_CHECK(status >= exit_status::output_failed);
    FUZZ_CHECK(!std::filesystem::exists(each_wave) || status == exit_status::output_failed);
    std::filesystem::remove(each_wave);
    return 0;
  }
  FUZZ_CHECK(input_after && input_after->size() == wav_size && std::equal(input_after->begin(), input_after->end(), wav));
  const auto wave = read_bytes(d.wave);
  const auto ka1_after = read_bytes(d.ka1);
  if (status != exit_status::success) {
    // Every output here is writable, so a failure happened before anything was written.
    FUZZ_CHECK(status != exit_status::output_failed);
    FUZZ_CHECK(!wave.has_value());
    if (ka1_named) FUZZ_CHECK(ka1_after == ka1_before);
  } else {
    FUZZ_CHECK(wave.has_value() && wave->size() >= 44 && (wave->size() - 44) % 2 == 0);
    FUZZ_CHECK(std::equal(wave->begin(), wave->begin() + 4, "RIFF") && u32(wave->data() + 40) == wave->size() - 44);
    if (ka1_named) {
      std::vector<int> levels;
      for (std::size_t i = 291; i < 355; ++i) levels.push_back((*ka1_after)[i]);
      FUZZ_CHECK(*ka1_after == expected_ka1_patch(ka1_before, levels));
    }
  }
  if (ka1_named) std::filesystem::remove(d.ka1);
  return 0;
}
