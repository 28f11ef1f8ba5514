// The whole run in-process: read a 4096-sample 16-bit file, analyse it,
// print the table, write out.wav.
#include "cli/driver.hpp"
#include "wav/wav_header.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

using namespace partigen;

namespace {

// A 4096-sample tone with a few harmonics, written by our own header code.
std::string write_example(const std::filesystem::path& dir) {
  // Two bytes per 16-bit mono sample, so the header is built for the 8192 data bytes that the loop
  // below appends.
  constexpr int32_t count = 4096;
  const auto header = encode_wav_header(2 * count);
  std::vector<uint8_t> bytes(header.begin(), header.end());
  for (int32_t i = 0; i < count; ++i) {
    // x runs through one full cycle over the 4096 samples, so the file holds exactly one period of
    // the fundamental, with partials 3 and 7 on top.
    const double x = 2 * std::numbers::pi * i / count;
    // The peak is at most 12000 + 6000 + 3000 = 21000, inside the int16_t range, so the cast never
    // wraps.
    const auto sample = static_cast<int16_t>(12000 * std::sin(x) + 6000 * std::sin(3 * x) + 3000 * std::sin(7 * x));
    // Going through uint16_t keeps the two's-complement bits of negative samples, so the shifts
    // below are well defined; the low byte goes first, as WAV wants.
    const auto bits = static_cast<uint16_t>(sample);
    bytes.push_back(static_cast<uint8_t>(bits));
    bytes.push_back(static_cast<uint8_t>(bits >> 8));
  }
  const std::string path = (dir / "tone.wav").string();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  // An empty path tells BM_pipeline to skip the benchmark.
  if (file == nullptr) return {};
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  return path;
}

void BM_pipeline(benchmark::State& state) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "partigen_pipeline_bench";
  std::filesystem::create_directories(dir);
  const std::string input = write_example(dir);
  std::FILE* sink = std::fopen("/dev/null", "w");
  // Both the failed write and the unopened sink end the benchmark here, before any timed
  // iteration.
  if (input.empty() || sink == nullptr) return state.SkipWithError("cannot write the example or open /dev/null");
  // Both output streams go to /dev/null, so the printing is paid for but nothing shows.
  const run_io io{sink, sink, (dir / "out.wav").string()};
  // The benchmark argument becomes the -t option: "-t64" for the first run and "-t0" for the
  // second.
  const std::string trunc = "-t" + std::to_string(state.range(0));
  const char* const argv[] = {"partigen", trunc.c_str(), input.c_str()};
  // Each iteration is a whole run: it reads tone.wav again and writes out.wav again.
  for (auto _ : state) benchmark::DoNotOptimize(partigen_main(3, argv, io));
  std::fclose(sink);
  std::filesystem::remove_all(dir);
}

BENCHMARK(BM_pipeline)->ArgName("t")->Arg(64)->Arg(0);

}  // namespace
