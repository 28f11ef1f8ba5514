#pragma once

#include "wav/read_failure.hpp"
#include "wav/wav_file.hpp"

#include <cstdint>
#include <span>

namespace partigen {

// The lossy codecs, decoded to 32-bit float samples (full scale 1.0) with
// the encoder's delay and padding taken off, so that sample i is the
// sample the encoder was given. A stream cut short gives its whole frames
// with a warning; one that breaks and goes on is read_fault::truncated_data,
// naming the byte. Each is built only with its library.

// Ogg Vorbis (libvorbisfile, PARTIGEN_HAVE_VORBIS).
read_result<wav_recording> decode_vorbis(std::span<const uint8_t> bytes, uint32_t channel);

// Opus in Ogg (libopusfile, PARTIGEN_HAVE_OPUS): always at 48000 Hz, the
// rate the codec works at, whatever rate the encoder was given.
read_result<wav_recording> decode_opus(std::span<const uint8_t> bytes, uint32_t channel);

// MPEG-1, 2 and 2.5 layer III (libmad, PARTIGEN_HAVE_MAD), after ID3v2
// tags, before an ID3v1 or APE tag; the Xing or Info frame with its LAME
// tag gives the frame count, the encoder's delay and its padding. Without
// one, only the decoder's own delay of 529 samples is taken off.
read_result<wav_recording> decode_mp3(std::span<const uint8_t> bytes, uint32_t channel);

}  // namespace partigen
