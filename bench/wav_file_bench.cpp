// Figures for the general WAV reader: ten seconds of 48 kHz stereo 24-bit
// PCM behind a LIST chunk (2.9 MB), decoded to one double per frame a
// block at a time,
// mixed or one channel chosen; and the same length in 32-bit float.
#include "wav/wav_file.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

using namespace partigen;

namespace {

constexpr uint32_t rate = 48000;
constexpr uint32_t frames = 10 * rate;
constexpr uint16_t channels = 2;

void put_le(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The file as our own writer lays it out: RIFF, LIST, fmt, data.
std::vector<uint8_t> example(uint16_t tag, uint16_t bits) {
  const uint32_t width = bits / 8u;
  const uint32_t data_bytes = frames * channels * width;
  std::vector<uint8_t> out;
  out.reserve(data_bytes + 100);
  const auto id = [&](const char* text) { out.insert(out.end(), text, text + 4); };
  id("RIFF");
  put_le(out, 4 + 8 + 12 + 8 + 16 + 8 + data_bytes, 4);
  id("WAVE");
  id("LIST");
  put_le(out, 12, 4);
  id("INFO");
  id("ISFT");
  put_le(out, 0, 4);
  id("fmt ");
  put_le(out, 16, 4);
  put_le(out, tag, 2);
  put_le(out, channels, 2);
  put_le(out, rate, 4);
  put_le(out, rate * channels * width, 4);
  put_le(out, channels * width, 2);
  put_le(out, bits, 2);
  id("data");
  put_le(out, data_bytes, 4);
  for (uint32_t i = 0; i < frames; ++i) {
    for (uint32_t c = 0; c < channels; ++c) {
      const double x = std::sin(0.01 * i + c);
      if (tag == 3) {
        put_le(out, std::bit_cast<uint32_t>(static_cast<float>(0.8 * x)), 4);
      } else {
        put_le(out, static_cast<uint32_t>(static_cast<int32_t>(8000000 * x)), 3);
      }
    }
  }
  return out;
}

// The file read and every frame decoded, a block at a time as the search
// for the period reads a recording.
void read(benchmark::State& state, const std::vector<uint8_t>& file, uint32_t channel) {
  std::vector<double> block(std::size_t{1} << 15);
  for (auto _ : state) {
    const read_result<wav_recording> wav = read_wav_file(file, channel);
    if (!wav) return state.SkipWithError(wav.error().message.c_str());
    const int64_t total = wav->samples.size();
    for (int64_t from = 0; from < total; from += static_cast<int64_t>(block.size())) {
      const auto count = static_cast<std::size_t>(std::min(static_cast<int64_t>(block.size()), total - from));
      wav->samples.read(from, std::span<double>(block).first(count));
      benchmark::DoNotOptimize(block.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}

void BM_read_wav_24bit_stereo_mixed(benchmark::State& state) { read(state, example(1, 24), mix_all_channels); }
void BM_read_wav_24bit_stereo_channel_2(benchmark::State& state) { read(state, example(1, 24), 2); }
void BM_read_wav_float_stereo_mixed(benchmark::State& state) { read(state, example(3, 32), mix_all_channels); }

BENCHMARK(BM_read_wav_24bit_stereo_mixed);
BENCHMARK(BM_read_wav_24bit_stereo_channel_2);
BENCHMARK(BM_read_wav_float_stereo_mixed);

}  // namespace
