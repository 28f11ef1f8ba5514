/*
 * Writes a mono 16-bit WAV file of the resynthesised tone: write_samples writes the header, then
 * the samples as little-endian byte pairs. A count of at most resynthesis_period_limit is computed
 * in one call of resynthesis_period; a longer one goes through resynthesis_block a block at a
 * time. write_resynthesis hands write_samples to write_replacing together with the file's expected
 * size.
 */
#include "output/resynthesis_file.hpp"

#include "output/replacing_file.hpp"
#include "output/resynthesis.hpp"
#include "wav/wav_header.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace partigen {

namespace {

bool write_samples(std::FILE* file, const spectrum& s, int32_t trunc, const resynthesis_layout& layout) {
  const int32_t count = layout.count;
  // Two bytes per mono sample: 44100 samples make 88200 data bytes, and even the largest int32_t
  // count fits in uint32_t.
  const uint32_t data_bytes = 2 * static_cast<uint32_t>(count);
  const auto header = encode_wav_header(data_bytes, layout.sample_rate);
  // A short header write fails the whole file at once, before any sample is computed.
  if (std::fwrite(header.data(), 1, header.size(), file) != header.size()) return false;
  // Computed once, so that every sample of every block is scaled by the same total.
  const double total = resynthesis_total(s, trunc);
  const instruction_set set = best_instruction_set();
  // Writes samples low byte first whatever the host's byte order, through a stack buffer of at
  // most one block: -2 becomes 0xFFFE, written as 0xFE then 0xFF. Any short fwrite fails the file.
  const auto write = [&](const int16_t* samples, int32_t length) {
    uint8_t bytes[2 * resynthesis_block_length];
    for (int32_t done = 0; done < length; done += resynthesis_block_length) {
      const int32_t part = std::min(resynthesis_block_length, length - done);
      for (int32_t i = 0; i < part; ++i) {
        const auto sample = static_cast<uint16_t>(samples[done + i]);
        bytes[2 * i] = static_cast<uint8_t>(sample);
        bytes[2 * i + 1] = static_cast<uint8_t>(sample >> 8);
      }
      const auto size = 2 * static_cast<std::size_t>(part);
      if (std::fwrite(bytes, 1, size, file) != size) return false;
    }
    return true;
  };
  // Up to 65536 samples, a whole period held in memory lets resynthesis_period reuse its sums.
  if (count <= resynthesis_period_limit) {
    std::vector<int16_t> samples(static_cast<std::size_t>(count));
    resynthesis_period(set, s, trunc, total, count, samples.data(), layout.periods);
    return write(samples.data(), count);
  }
  // One block at a time: memory stays the same whatever the count.
  int16_t samples[resynthesis_block_length];
  for (int32_t first = 0; first < count; first += resynthesis_block_length) {
    const int32_t length = std::min(resynthesis_block_length, count - first);
    resynthesis_block(set, s, trunc, total, first, length, count, samples, layout.periods);
    if (!write(samples, length)) return false;
  }
  return true;
}

}  // namespace

write_result write_resynthesis(const spectrum& s, int32_t trunc, const resynthesis_layout& layout,
                               const std::string& path) {
  // The expected file size is the header plus two bytes per sample: with the 44-byte header, 1000
  // samples make 2044 bytes.
  const off_t size = static_cast<off_t>(wav_header_size) + 2 * static_cast<off_t>(layout.count);
  return write_replacing(path, [&](std::FILE* file) { return write_samples(file, s, trunc, layout); }, size);
}

}  // namespace partigen
