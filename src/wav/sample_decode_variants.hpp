#pragma once

#include <cstddef>
#include <cstdint>

namespace partigen {

// Decoders of the commonest layouts for an instruction set: 16- and 24-bit
// PCM in `bits`, one channel or two mixed, from `data` (`bytes` of them,
// whole frames first) into out[0 ..). They decode as many of the first
// `frames` frames as they do in whole steps and return how many; the rest
// is left to the plain decoder. Same values as the plain decoder.
namespace sample_decode_avx2 {
std::size_t decode_pcm(const uint8_t* data, std::size_t bytes, uint32_t bits, uint32_t channels, double* out,
                       std::size_t frames);
}

}  // namespace partigen
