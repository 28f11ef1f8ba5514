#include "output/resynthesis_file.hpp"

#include "output/replacing_file.hpp"
#include "output/resynthesis.hpp"
#include "wav/wav_header.hpp"

#include <cstdio>

namespace {

bool write_samples(std::FILE* file, const spectrum& s, int32_t trunc, const resynthesis_layout& layout) {
  const int32_t count = layout.count;
  const uint32_t data_bytes = 2 * static_cast<uint32_t>(count);
  const auto header = encode_wav_header(data_bytes, layout.sample_rate);
  if (std::fwrite(header.data(), 1, header.size(), file) != header.size()) return false;
  const double total = resynthesis_total(s, trunc);
  const instruction_set set = best_instruction_set();
  // One block at a time: memory stays the same whatever the count.
  int16_t samples[resynthesis_block_length];
  uint8_t bytes[2 * resynthesis_block_length];
  for (int32_t first = 0; first < count; first += resynthesis_block_length) {
    const int32_t length = count - first < resynthesis_block_length ? count - first : resynthesis_block_length;
    resynthesis_block(set, s, trunc, total, first, length, count, samples, layout.periods);
    for (int32_t i = 0; i < length; ++i) {
      const auto sample = static_cast<uint16_t>(samples[i]);
      bytes[2 * i] = static_cast<uint8_t>(sample);
      bytes[2 * i + 1] = static_cast<uint8_t>(sample >> 8);
    }
    const auto size = 2 * static_cast<std::size_t>(length);
    if (std::fwrite(bytes, 1, size, file) != size) return false;
  }
  return true;
}

}  // namespace

result<> write_resynthesis(const spectrum& s, int32_t trunc, const resynthesis_layout& layout, const std::string& path) {
  const off_t size = static_cast<off_t>(wav_header_size) + 2 * static_cast<off_t>(layout.count);
  return write_replacing(path, [&](std::FILE* file) { return write_samples(file, s, trunc, layout); }, size);
}
