/*
 * Lays out AIFF bytes in memory: chunk appends an id, a big-endian size and the contents to body,
 * bytes wraps body in the FORM header, and the free functions make COMM and SSND bodies and 80-bit
 * rates.
 */
#include "support/aiff_builder.hpp"

#include <cmath>

namespace {

// Writes the low `bytes` bytes of value, most significant first.
void put_be(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

aiff_builder& aiff_builder::chunk(const std::string& id, const std::vector<uint8_t>& contents) {
  body.insert(body.end(), id.begin(), id.end());
  // The size counts the contents only, never the pad byte.
  put_be(body, contents.size(), 4);
  body.insert(body.end(), contents.begin(), contents.end());
  if (contents.size() % 2 != 0) body.push_back(0);
  return *this;
}

std::vector<uint8_t> aiff_builder::bytes() const {
  std::vector<uint8_t> out = {'F', 'O', 'R', 'M'};
  // The FORM size takes in the four-byte form type as well as body.
  put_be(out, body.size() + 4, 4);
  out.insert(out.end(), form_type.begin(), form_type.end());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::vector<uint8_t> extended(double value) {
  std::vector<uint8_t> out;
  if (value == 0.0) return std::vector<uint8_t>(10, 0);
  int exponent = 0;
  const double fraction = std::frexp(value, &exponent);  // value = fraction * 2^exponent, fraction in [0.5, 1)
  // Scaling the fraction by 2^64 sets the top mantissa bit explicitly, so the exponent is one
  // less: 48000 = 0.732421875 * 2^16 is stored with exponent 15 + 16383.
  const auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 64));
  put_be(out, static_cast<uint64_t>(exponent - 1 + 16383), 2);
  put_be(out, mantissa, 8);
  return out;
}

std::vector<uint8_t> comm_body(uint16_t channels, uint32_t frames, uint16_t sample_size, double rate,
                               const std::string& compression) {
  std::vector<uint8_t> out;
  put_be(out, channels, 2);
  put_be(out, frames, 4);
  put_be(out, sample_size, 2);
  const std::vector<uint8_t> rate_bytes = extended(rate);
  out.insert(out.end(), rate_bytes.begin(), rate_bytes.end());
  if (!compression.empty()) {
    out.insert(out.end(), compression.begin(), compression.end());
    out.push_back(0);  // an empty name
    out.push_back(0);
  }
  return out;
}

std::vector<uint8_t> ssnd_body(const std::vector<uint8_t>& samples, uint32_t offset) {
  std::vector<uint8_t> out;
  put_be(out, offset, 4);
  put_be(out, 0, 4);
  out.resize(out.size() + offset, 0xEE);
  out.insert(out.end(), samples.begin(), samples.end());
  return out;
}
