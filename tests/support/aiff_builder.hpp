#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Lays out an AIFF or AIFF-C file chunk by chunk for tests, big-endian.
struct aiff_builder {
  std::string form_type = "AIFF";  // or "AIFC"
  std::vector<uint8_t> body;       // everything after the form type

  // A chunk whose size fits its body, with a pad byte after an odd body.
  aiff_builder& chunk(const std::string& id, const std::vector<uint8_t>& contents);
  std::vector<uint8_t> bytes() const;
};

// The body of a COMM chunk; `compression` (four letters) only in AIFF-C.
std::vector<uint8_t> comm_body(uint16_t channels, uint32_t frames, uint16_t sample_size, double rate,
                               const std::string& compression = "");
// The body of an SSND chunk: its offset, a block size of 0, `offset` bytes
// of nothing, then the samples.
std::vector<uint8_t> ssnd_body(const std::vector<uint8_t>& samples, uint32_t offset = 0);
// The 80-bit extended number of a rate.
std::vector<uint8_t> extended(double value);
