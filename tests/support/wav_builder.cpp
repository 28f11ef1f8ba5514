/*
 * Writes a WAV file as a fixed header followed by the data: RIFF header, a format chunk taken from
 * the fields as they stand, then the data chunk. Each size field either takes its override or is
 * worked out from the data, so a test changes a single field to break a header. Helpers build
 * one-period test files and move bytes to and from disk.
 */
#include "support/wav_builder.hpp"

#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

void put_u32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void put_u16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
void put_tag(std::vector<uint8_t>& out, const std::string& tag) {
  for (std::size_t i = 0; i < 4; ++i) out.push_back(i < tag.size() ? static_cast<uint8_t>(tag[i]) : 0);
}

}  // namespace

// Each sample becomes two little-endian bytes, which matches the default block alignment of 2 and
// 16 bits.
wav_builder wav_builder::pcm16(const std::vector<int16_t>& samples) {
  wav_builder wav;
  for (const int16_t s : samples) put_u16(wav.data, static_cast<uint16_t>(s));
  return wav;
}

// Block alignment and bit depth are both changed so the defaults still fit one byte per mono
// sample.
wav_builder wav_builder::pcm8(const std::vector<uint8_t>& samples) {
  wav_builder wav;
  wav.block_align = 1;
  wav.bits_per_sample = 8;
  wav.data = samples;
  return wav;
}

std::vector<uint8_t> wav_builder::bytes() const {
  std::vector<uint8_t> out;
  const auto data_bytes = static_cast<uint32_t>(data.size());
  put_tag(out, riff_tag);
  // 36 counts the form type (4), the format chunk header (8), a 16-byte format body and the data
  // chunk header (8). It does not count fmt_extra.
  put_u32(out, riff_size.value_or(36 + data_bytes));
  put_tag(out, form_type);
  put_tag(out, fmt_tag);
  // fmt_size is written as given; it does not depend on the 16 body bytes and fmt_extra that
  // follow.
  put_u32(out, static_cast<uint32_t>(fmt_size));
  put_u16(out, format_tag);
  put_u16(out, channels);
  put_u32(out, static_cast<uint32_t>(samples_per_sec));
  // The default byte rate is 44100 * 2 = 88200.
  put_u32(out, static_cast<uint32_t>(bytes_per_sec.value_or(samples_per_sec * block_align)));
  put_u16(out, block_align);
  put_u16(out, bits_per_sample);
  out.insert(out.end(), fmt_extra.begin(), fmt_extra.end());
  put_tag(out, data_tag);
  put_u32(out, data_size.value_or(data_bytes));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

std::vector<uint8_t> one_period_wav(int count, int harmonics) {
  std::vector<int16_t> samples;
  for (int i = 0; i < count; ++i) {
    double v = 0;
    // Harmonic h completes h cycles over `count` samples, so the file holds exactly one period of
    // the fundamental.
    for (int h = 1; h <= harmonics; ++h) v += 9000.0 / h * std::sin(6.283185307179586 * h * i / count);
    // The cast truncates toward zero. Three harmonics peak at no more than 9000 * (1 + 1/2 + 1/3)
    // = 16500.
    samples.push_back(static_cast<int16_t>(v));
  }
  return wav_builder::pcm16(samples).bytes();
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open or write both leave the stream failed, so either one throws.
  if (!file) throw std::runtime_error("cannot write " + path);
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  // Reads every byte, including any that look like line endings, because the file is opened in
  // binary mode.
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}
