#pragma once
// What the decoders of compressed formats share: the frames they decode,
// gathered as interleaved samples in one of the encodings decoded_frames
// reads, and the recording made of them.

#include "wav/read_failure.hpp"
#include "common/unzeroed_allocator.hpp"
#include "wav/wav_file.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace partigen {

class decoded_audio {
 public:
  // Integer samples of `bits` significant bits (up to 32) are held in the
  // narrowest of 16, 24 or 32 bits that holds them, as the integers the
  // decoder gives, so that 16- and 24-bit ones read as from a WAV file;
  // float samples as 32-bit floats.
  decoded_audio(sample_type type, uint32_t bits, uint16_t channels);

  uint16_t channels() const { return channels_; }
  std::size_t frames() const { return bytes_.size() / block_; }

  // One frame's samples of each channel, channel c at samples[c][i].
  // Throws std::bad_alloc when memory runs out.
  void add_integers(const int32_t* const* samples, std::size_t count);
  // Interleaved float frames.
  void add_floats(const float* interleaved, std::size_t count);
  // Room for `frames` frames, as a header claims them, but never more than
  // `most_bytes` (a bound the caller takes from the file's size): a claim
  // is not trusted, only spared the copies of growing by doubling.
  void expect_frames(uint64_t frames, std::size_t most_bytes);
  // Drops the frames after the first `count`.
  void keep_first(std::size_t count) { bytes_.resize(std::min(count, frames()) * block_); }

  // The recording that reads these frames: channel as read_wav_file takes
  // it, already checked against channels().
  wav_recording recording(uint32_t sample_rate, uint32_t channel) &&;

 private:
  sample_encoding encoding_;
  uint16_t channels_;
  std::size_t block_;
  std::vector<uint8_t, unzeroed_allocator<uint8_t>> bytes_;
};

// The first place where a stream did not decode, and how many frames had
// been decoded before it.
struct stream_break {
  std::size_t byte = 0;  // of the file, where the decoder stood
  std::string what;      // the decoder's words for it
  std::size_t frames_before = 0;
};

// What a break means once the stream has ended: frames decoded after it
// show a damaged stream (read_fault::truncated_data, naming the format and the
// byte); a break after the last frame decoded is a stream cut short, whose
// whole frames are read with a warning added to `warnings`; with no frame
// at all it is read_fault::truncated_data too.
read_result<> judge_break(const stream_break& broke, std::size_t frames, const std::string& format,
                          std::vector<std::string>& warnings);

// "its 1 whole frame is read", "its 480 whole frames are read".
std::string whole_frames_read(std::size_t frames);

// The failure for a channel the file lacks, in the words of the WAV reader.
read_failure missing_channel(uint32_t channel, uint16_t channels, const std::string& format);

// A decoder that ran out of memory.
read_failure decoder_out_of_memory(const std::string& format);

}  // namespace partigen
