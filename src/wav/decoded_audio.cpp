/*
 * Gathers the frames a compressed-format decoder produces as little-endian interleaved bytes and
 * turns them into a recording, with helpers for the messages such readers share. A decoder builds
 * a decoded_audio for its sample type, width and channel count, may reserve room with
 * expect_frames, appends frames with add_integers or add_floats, may trim with keep_first, and
 * lastly calls recording on an rvalue, which moves the bytes into shared ownership. judge_break
 * decides, once the stream has ended, whether a break is damage or a file cut short.
 */
#include "wav/decoded_audio.hpp"

#include <bit>
#include <cstring>

namespace partigen {

namespace {

// Floats are always held in 32 bits; integers in the narrowest of 16, 24 or 32: 12 bits take 16,
// 20 take 24, 28 take 32.
uint16_t container_bits(sample_type type, uint32_t bits) {
  if (type == sample_type::floating_point) return 32;
  return bits <= 16 ? 16 : bits <= 24 ? 24 : 32;
}

}  // namespace

// The bytes held are always little-endian, whatever the source's order; block_ is the bytes of one
// frame.
decoded_audio::decoded_audio(sample_type type, uint32_t bits, uint16_t channels)
    : encoding_{type, container_bits(type, bits), false},
      channels_(channels),
      block_(std::size_t{channels} * (encoding_.bits / 8u)) {}

namespace {

// The samples of each channel, interleaved frame by frame as little-endian
// integers of `Width` bytes: the width fixed, so that each sample is a few
// stores rather than a loop.
template <std::size_t Width>
void interleave(const int32_t* const* samples, std::size_t count, std::size_t channels, uint8_t* out) {
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t c = 0; c < channels; ++c) {
      // The cast keeps the two's-complement bits and only the low Width bytes are written: a
      // 24-bit -1 becomes FF FF FF.
      const auto value = static_cast<uint32_t>(samples[c][i]);
      for (std::size_t b = 0; b < Width; ++b) out[b] = static_cast<uint8_t>(value >> (8 * b));
      out += Width;
    }
  }
}

}  // namespace

void decoded_audio::expect_frames(uint64_t frames, std::size_t most_bytes) {
  // A claimed count is capped by the bytes the caller allows: 10^9 frames claimed with most_bytes
  // 4000 and a 4-byte block reserve 1000 frames.
  const uint64_t most_frames = most_bytes / block_;
  bytes_.reserve(static_cast<std::size_t>(std::min(frames, most_frames)) * block_);
}

void decoded_audio::add_integers(const int32_t* const* samples, std::size_t count) {
  const std::size_t width = encoding_.bits / 8u;
  std::size_t at = bytes_.size();
  // Grown geometrically by what was decoded, never by a length the file claims.
  if (bytes_.capacity() < at + count * block_) bytes_.reserve(std::max(2 * bytes_.capacity(), at + count * block_));
  // E.g. capacity 1000 with 1200 bytes needed reserves 2000; with 2500 needed it reserves 2500.
  bytes_.resize(at + count * block_);
  uint8_t* out = bytes_.data() + at;
  // Integer widths are 2, 3 or 4 bytes, so the default case is the 4-byte one.
  switch (width) {
    case 2: interleave<2>(samples, count, channels_, out); break;
    case 3: interleave<3>(samples, count, channels_, out); break;
    default: interleave<4>(samples, count, channels_, out); break;
  }
}

void decoded_audio::add_floats(const float* interleaved, std::size_t count) {
  const std::size_t at = bytes_.size();
  if (bytes_.capacity() < at + count * block_) bytes_.reserve(std::max(2 * bytes_.capacity(), at + count * block_));
  bytes_.resize(at + count * block_);
  uint8_t* out = bytes_.data() + at;
  // count is frames, so count × channels floats are read, each written as its four bytes, least
  // significant first.
  for (std::size_t i = 0; i < count * channels_; ++i) {
    const auto value = std::bit_cast<uint32_t>(interleaved[i]);
    for (std::size_t b = 0; b < 4; ++b) *out++ = static_cast<uint8_t>(value >> (8 * b));
  }
}

wav_recording decoded_audio::recording(uint32_t sample_rate, uint32_t channel) && {
  wav_recording recording;
  const std::size_t frames = this->frames();
  // The bytes are cut to whole frames before they are shared.
  bytes_.resize(frames * block_);
  auto held = std::make_shared<const std::vector<uint8_t, unzeroed_allocator<uint8_t>>>(std::move(bytes_));
  recording.sample_rate = sample_rate;
  recording.channels = channels_;
  recording.encoding = encoding_;
  // decoded_frames reads through *held before the pointer moves into the recording; moving a
  // shared_ptr leaves the vector it owns where it is.
  recording.samples = decoded_frames(*held, encoding_, channels_, channel);
  recording.frames = frames;
  recording.decoded = std::move(held);
  return recording;
}

std::string whole_frames_read(std::size_t frames) {
  if (frames == 0) return "it holds no whole frame";
  return frames == 1 ? "its 1 whole frame is read" : "its " + std::to_string(frames) + " whole frames are read";
}

read_result<> judge_break(const stream_break& broke, std::size_t frames, const std::string& format,
                          std::vector<std::string>& warnings) {
  const std::string where = "the " + format + " stream breaks at byte " + std::to_string(broke.byte) + " (" +
                            broke.what + ")";
  // Frames decoded beyond those before the break mean the decoder went on past it: a break after
  // 480 frames with 960 decoded is damage.
  if (frames > broke.frames_before) {
    return read_failure{read_fault::truncated_data,
                        where + ", after " + std::to_string(broke.frames_before) +
                            " frames, and goes on: it is damaged, and nothing was written\n"};
  }
  // frames is at most frames_before here; with none, there is nothing to read.
  if (frames == 0) return read_failure{read_fault::truncated_data, where + " before its first frame\n"};
  // Otherwise the break is the stream's end: a break after 480 frames with 480 decoded reads them,
  // with a warning.
  warnings.push_back(where + ", where it ends: " + whole_frames_read(frames) + "\n");
  return {};
}

read_failure missing_channel(uint32_t channel, uint16_t channels, const std::string& format) {
  return {read_fault::unsupported_format, "channel " + std::to_string(channel) + " was chosen, but this " + format +
                                              " file has " + std::to_string(channels) +
                                              (channels == 1 ? " channel\n" : " channels\n")};
}

read_failure decoder_out_of_memory(const std::string& format) {
  return {read_fault::out_of_memory, "could not allocate memory for the decoded " + format + " samples\n"};
}

}  // namespace partigen
