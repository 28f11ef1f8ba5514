#pragma once

#include "common/instruction_set.hpp"
#include "wav/wav_file.hpp"

#include <cstdint>
#include <span>

namespace partigen {

// The frames of a data chunk: `channels` samples each, interleaved, every
// sample `encoding.bits / 8` little-endian bytes.
struct frame_layout {
  sample_encoding encoding;
  uint16_t channels = 1;
};

// Decodes the first out.size() frames of `data` into `out`, one pass, one
// sample per frame: channel `channel` (1-based), or for mix_all_channels
// the mean of all channels. Integer channels are summed exactly and divided
// once; float channels are summed in double in channel order.
//
// The caller guarantees what the reader has checked: an encoding it
// accepts, at least one channel, `channel` in 0..channels, and at least
// out.size() whole frames in `data`.
void decode_frames(std::span<const uint8_t> data, const frame_layout& layout, uint32_t channel, std::span<double> out);

// decode_frames() with a chosen instruction set, which must be usable; the
// values are the same with every one.
void decode_frames_with(instruction_set set, std::span<const uint8_t> data, const frame_layout& layout,
                        uint32_t channel, std::span<double> out);

}  // namespace partigen
