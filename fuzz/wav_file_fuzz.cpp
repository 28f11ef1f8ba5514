// The general WAV reader over arbitrary bytes. The first byte chooses the
// channel (0 mixes them, 255 asks for channel 2^32-1), the rest is the file.
// Besides what the sanitizers catch (a look past the bytes given, an
// overflow), checks the promises that hold for any file.
#include "fuzz_check.hpp"
#include "wav/wav_file.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <vector>

using namespace partigen;

namespace {

uint32_t channel_from(uint8_t byte) { return byte == 255 ? std::numeric_limits<uint32_t>::max() : byte % 8u; }

bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool one_line(const std::string& message) {
  return !message.empty() && message.find('\n') == message.size() - 1;
}

// The bytes through a stream, as the driver would hand over the opened file.
void check_whole_file(std::span<const uint8_t> file) {
  std::vector<uint8_t> copy(file.begin(), file.end());
  std::FILE* stream = copy.empty() ? std::fopen("/dev/null", "rb") : fmemopen(copy.data(), copy.size(), "rb");
  FUZZ_CHECK(stream != nullptr);
  const read_result<std::vector<uint8_t>> read = read_whole_file(stream);
  std::fclose(stream);
  FUZZ_CHECK(read.ok() && *read == copy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const uint32_t channel = channel_from(data[0]);
  const std::span<const uint8_t> file(data + 1, size - 1);
  check_whole_file(file);

  const read_result<wav_recording> read = read_wav_file(file, channel);
  const bool riff = file.size() >= 12 &&
                    (std::memcmp(file.data(), "RIFF", 4) == 0 || std::memcmp(file.data(), "RF64", 4) == 0 ||
                     std::memcmp(file.data(), "BW64", 4) == 0) &&
                    std::memcmp(file.data() + 8, "WAVE", 4) == 0;
  FUZZ_CHECK(riff || (!read.ok() && read.error().kind == read_fault::not_riff));
  if (!read) {
    const read_fault kind = read.error().kind;
    FUZZ_CHECK(kind == read_fault::not_riff || kind == read_fault::no_format_chunk ||
               kind == read_fault::no_data_chunk || kind == read_fault::truncated_data ||
               kind == read_fault::unsupported_format || kind == read_fault::out_of_memory);
    FUZZ_CHECK(riff == (kind != read_fault::not_riff));
    FUZZ_CHECK(one_line(read.error().message));
    return 0;
  }

  const wav_recording& wav = *read;
  for (const std::string& warning : wav.warnings) FUZZ_CHECK(one_line(warning));
  const uint16_t bits = wav.encoding.bits;
  const bool integer = wav.encoding.type == sample_type::integer;
  FUZZ_CHECK(integer ? bits == 8 || bits == 16 || bits == 24 || bits == 32 : bits == 32 || bits == 64);
  FUZZ_CHECK(wav.channels >= 1 && channel <= wav.channels);
  FUZZ_CHECK(static_cast<int64_t>(wav.frames) == wav.samples.size());
  const std::vector<double> samples = wav.samples.values(0, wav.samples.size());
  FUZZ_CHECK(wav.frames * wav.channels * (bits / 8u) <= file.size());
  if (integer) {
    // Whole numbers of the sample's range for one channel; a mean stays in it.
    const double low = -std::ldexp(1.0, bits - 1);
    const double high = std::ldexp(1.0, bits - 1) - 1;
    const bool one_channel = channel != mix_all_channels || wav.channels == 1;
    for (const double s : samples) {
      FUZZ_CHECK(s >= low && s <= high);
      if (one_channel) FUZZ_CHECK(s == std::floor(s));
    }
  }

  // The mix is the mean of the channels as each is read alone.
  if (channel == mix_all_channels && wav.channels <= 8) {
    std::vector<double> sum(wav.frames, 0.0);
    for (uint32_t c = 1; c <= wav.channels; ++c) {
      const read_result<wav_recording> alone = read_wav_file(file, c);
      FUZZ_CHECK(alone.ok() && alone->frames == wav.frames && alone->encoding == wav.encoding);
      const std::vector<double> channel_samples = alone->samples.values(0, alone->samples.size());
      for (std::size_t i = 0; i < wav.frames; ++i) sum[i] += channel_samples[i];
    }
    const auto count = static_cast<double>(wav.channels);
    for (std::size_t i = 0; i < wav.frames; ++i) FUZZ_CHECK(same(samples[i], sum[i] / count));
  }
  return 0;
}
