#include "wav/sample_decode.hpp"

#include "wav/little_endian.hpp"
#include "wav/sample_decode_table.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace partigen {

namespace {

using little_endian::u32;
using little_endian::u64;

// One reader per encoding: its width in bytes and the value of the sample
// at p, as an integer or as a double.
struct unsigned8 {
  static constexpr std::size_t width = 1;
  // Centred, so that silence is 0 as in every other encoding.
  static int32_t at(const uint8_t* p) { return int32_t{p[0]} - 128; }
};
struct signed16 {
  static constexpr std::size_t width = 2;
  static int32_t at(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8)); }
};
struct signed24 {
  static constexpr std::size_t width = 3;
  static int32_t at(const uint8_t* p) {
    const uint32_t bits = uint32_t{p[0]} << 8 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 24;
    return static_cast<int32_t>(bits) >> 8;  // arithmetic shift: the sign comes down with the value
  }
};
// The same from one four-byte load, which reads the byte after the
// sample: only for samples that another byte follows.
struct signed24_wide {
  static constexpr std::size_t width = 3;
  static int32_t at(const uint8_t* p) {
    uint32_t bits;
    std::memcpy(&bits, p, sizeof bits);
    return static_cast<int32_t>(bits << 8) >> 8;
  }
};
struct signed32 {
  static constexpr std::size_t width = 4;
  static int32_t at(const uint8_t* p) { return static_cast<int32_t>(u32(p)); }
};
struct float32 {
  static constexpr std::size_t width = 4;
  static double at(const uint8_t* p) { return static_cast<double>(std::bit_cast<float>(u32(p))); }
};
struct float64 {
  static constexpr std::size_t width = 8;
  static double at(const uint8_t* p) { return std::bit_cast<double>(u64(p)); }
};

// The same for big-endian samples (AIFF), 8-bit ones signed.
struct big_signed8 {
  static constexpr std::size_t width = 1;
  static int32_t at(const uint8_t* p) { return static_cast<int8_t>(p[0]); }
};
struct big_signed16 {
  static constexpr std::size_t width = 2;
  static int32_t at(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] << 8 | p[1])); }
};
struct big_signed24 {
  static constexpr std::size_t width = 3;
  static int32_t at(const uint8_t* p) {
    const uint32_t bits = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8;
    return static_cast<int32_t>(bits) >> 8;
  }
};
uint32_t big_u32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }
struct big_signed32 {
  static constexpr std::size_t width = 4;
  static int32_t at(const uint8_t* p) { return static_cast<int32_t>(big_u32(p)); }
};
struct big_float32 {
  static constexpr std::size_t width = 4;
  static double at(const uint8_t* p) { return static_cast<double>(std::bit_cast<float>(big_u32(p))); }
};
struct big_float64 {
  static constexpr std::size_t width = 8;
  static double at(const uint8_t* p) {
    return std::bit_cast<double>(uint64_t{big_u32(p)} << 32 | big_u32(p + 4));
  }
};

template <class Reader>
void decode(const uint8_t* data, std::size_t channels, uint32_t channel, std::span<double> out) {
  constexpr std::size_t width = Reader::width;
  const std::size_t block = channels * width;
  if (channels == 1 || channel != mix_all_channels) {
    const uint8_t* first = data + (channel == mix_all_channels ? 0 : std::size_t{channel} - 1) * width;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<double>(Reader::at(first + i * block));
    return;
  }
  // Integer sums are exact: 65535 channels of 32 bits stay far below 2^63,
  // and below 2^53, so the one division is the only rounding.
  using sum_type = std::conditional_t<std::is_integral_v<decltype(Reader::at(data))>, int64_t, double>;
  if (channels == 2) {
    // The same sums, with the count known: halving is a multiplication.
    const uint8_t* frame = data;
    for (double& v : out) {
      sum_type sum = 0;
      sum += Reader::at(frame);
      sum += Reader::at(frame + width);
      v = static_cast<double>(sum) * 0.5;
      frame += 2 * width;
    }
    return;
  }
  const auto count = static_cast<double>(channels);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const uint8_t* frame = data + i * block;
    sum_type sum = 0;
    for (std::size_t c = 0; c < channels; ++c) sum += Reader::at(frame + c * width);
    out[i] = static_cast<double>(sum) / count;
  }
}

void decode_big_endian(const uint8_t* p, const frame_layout& layout, uint32_t channel, std::span<double> out) {
  const std::size_t channels = layout.channels;
  if (layout.encoding.type == sample_type::floating_point) {
    if (layout.encoding.bits == 32) return decode<big_float32>(p, channels, channel, out);
    return decode<big_float64>(p, channels, channel, out);
  }
  switch (layout.encoding.bits) {
    case 8: return decode<big_signed8>(p, channels, channel, out);
    case 16: return decode<big_signed16>(p, channels, channel, out);
    case 24: return decode<big_signed24>(p, channels, channel, out);
    default: return decode<big_signed32>(p, channels, channel, out);
  }
}

}  // namespace

void decode_frames(std::span<const uint8_t> data, const frame_layout& layout, uint32_t channel, std::span<double> out) {
  static const instruction_set best = best_instruction_set();
  decode_frames_with(best, data, layout, channel, out);
}

void decode_frames_with(instruction_set set, std::span<const uint8_t> data, const frame_layout& layout,
                        uint32_t channel, std::span<double> out) {
  const std::size_t channels = layout.channels;
  if (layout.encoding.big_endian) return decode_big_endian(data.data(), layout, channel, out);
  // The commonest layouts, as far as the set's whole vector steps go.
  if (layout.encoding.type == sample_type::integer && (channels == 1 || (channels == 2 && channel == mix_all_channels))) {
    const std::size_t done = kernels_for<sample_decode_kernels>(set).decode_pcm(
        data.data(), data.size(), layout.encoding.bits, layout.channels, out.data(), out.size());
    const std::size_t block = channels * (layout.encoding.bits / 8u);
    data = data.subspan(std::min(data.size(), done * block));
    out = out.subspan(done);
  }
  const uint8_t* p = data.data();
  if (layout.encoding.type == sample_type::floating_point) {
    if (layout.encoding.bits == 32) return decode<float32>(p, channels, channel, out);
    return decode<float64>(p, channels, channel, out);
  }
  switch (layout.encoding.bits) {
    case 8:
      return decode<unsigned8>(p, channels, channel, out);
    case 16:
      return decode<signed16>(p, channels, channel, out);
    case 24:
      if (std::endian::native == std::endian::little && out.size() > 1) {
        // Every frame but the last has a byte after each of its samples.
        const std::size_t last = out.size() - 1;
        decode<signed24_wide>(p, channels, channel, out.first(last));
        return decode<signed24>(p + last * channels * signed24::width, channels, channel, out.subspan(last));
      }
      return decode<signed24>(p, channels, channel, out);
    default:
      return decode<signed32>(p, channels, channel, out);
  }
}

}  // namespace partigen
