#pragma once

#include "common/instruction_set.hpp"

#include <cstddef>
#include <cstdint>

namespace partigen {

// The kernels of the sample decoding, compiled once per instruction set
// from sample_decode_kernels.cpp; every set gives the values of the plain
// decoder.
struct sample_decode_kernels {
  // Decodes the commonest layouts: 16- and 24-bit PCM in `bits`, one
  // channel or two mixed, from `data` (`bytes` of them, whole frames first)
  // into out[0 ..). Decodes as many of the first `frames` frames as it does
  // in whole vector steps and returns how many (none in the portable code);
  // the rest is left to the plain decoder.
  std::size_t (*decode_pcm)(const uint8_t* data, std::size_t bytes, uint32_t bits, uint32_t channels, double* out,
                            std::size_t frames);
};

PARTIGEN_KERNEL_TABLES(sample_decode_kernels);

}  // namespace partigen
