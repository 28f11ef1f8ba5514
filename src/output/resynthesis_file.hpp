#pragma once

#include "analysis/spectrum.hpp"
#include "common/result.hpp"

#include <cstdint>
#include <string>

// Writes one period of `count` resynthesised samples, after the 44-byte
// header of 16-bit mono PCM at 44100 samples per second, to `path`. The
// bytes go to a new file in the same directory, which replaces `path` only
// once it is complete: a failed write leaves an earlier file as it was, and
// a symbolic link at `path` is replaced, never written through.
result<> write_resynthesis(const spectrum& s, int32_t trunc, int32_t count, const std::string& path);
