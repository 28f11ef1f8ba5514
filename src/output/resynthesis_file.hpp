#pragma once

#include "analysis/spectrum.hpp"
#include "output/write_failure.hpp"

#include <cstdint>
#include <string>

namespace partigen {

// What the resynthesis holds: `periods` periods of the tone in `count`
// samples of 16-bit mono PCM at `sample_rate`.
struct resynthesis_layout {
  int32_t count = 0;
  int32_t periods = 1;
  uint32_t sample_rate = 44100;
};

// Writes the 44-byte header and the resynthesised samples to `path`. The
// bytes go to a new file in the same directory, which replaces `path` only
// once it is complete: a failed write leaves an earlier file as it was, and
// a symbolic link at `path` is replaced, never written through.
write_result write_resynthesis(const spectrum& s, int32_t trunc, const resynthesis_layout& layout,
                               const std::string& path);

}  // namespace partigen
