#pragma once
// Fields of AIFF, FLAC and MP3 headers are big-endian; read byte by byte,
// so that no alignment or byte order is assumed.

#include <cstdint>

namespace partigen::big_endian {

inline uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t u32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

}  // namespace partigen::big_endian
