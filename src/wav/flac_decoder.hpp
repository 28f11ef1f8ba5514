#pragma once

#include "wav/read_failure.hpp"
#include "wav/wav_file.hpp"

#include <cstdint>
#include <span>

namespace partigen {

// Decodes a FLAC stream, native ("fLaC", after an ID3v2 tag or not) or in
// Ogg (`in_ogg`), with every bit depth (4 to 32) and channel count (1 to 8)
// of the format, into integer samples of the scale a WAV file of that
// depth holds. An MD5 in STREAMINFO that the samples do not match is a
// warning; a stream that ends before the frame count STREAMINFO gives, or
// in a broken last frame, gives its whole frames with a warning. A stream
// that breaks and goes on is read_fault::truncated_data, naming the byte.
// Built with libFLAC only (PARTIGEN_HAVE_FLAC).
read_result<wav_recording> decode_flac(std::span<const uint8_t> bytes, uint32_t channel, bool in_ogg);

}  // namespace partigen
