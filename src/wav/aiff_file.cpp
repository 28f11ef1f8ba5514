/*
 * Reads an AIFF or AIFF-C file held whole in memory into a recording. find_chunks walks the chunks
 * after the FORM header once and keeps the first COMM and SSND; read_comm turns COMM into a rate,
 * channel and frame counts and an encoding, the compression table choosing byte order and width;
 * read_aiff_file checks these against each other, finds where SSND's samples begin, keeps the
 * whole frames both chunks agree on and passes their bytes to decoded_frames. Each failure is
 * returned as a read_failure with its fault and message.
 */
#include "wav/aiff_file.hpp"

#include "wav/file_fields.hpp"

#include "wav/big_endian.hpp"

#include <cmath>
#include <cstring>
#include <optional>
#include <string>

namespace partigen {

namespace {

// The FORM header is its id, its size and the form type, four bytes each; a chunk header is an id
// and a 32-bit size.
constexpr std::size_t form_header_bytes = 12;
constexpr std::size_t chunk_header_bytes = 8;
constexpr std::size_t comm_fields_bytes = 18;  // channels, frames, sample size, rate
constexpr std::size_t ssnd_fields_bytes = 8;   // offset, block size

using big_endian::u16;
using big_endian::u32;

// Only the four id bytes are compared; the literal's closing NUL is left out.
bool id_is(const uint8_t* p, const char (&id)[5]) { return std::memcmp(p, id, 4) == 0; }


std::string chunk_at(const uint8_t* header, std::size_t offset) {
  return "the " + quoted_chunk_id(header) + " chunk at byte " + std::to_string(offset);
}

read_failure claims_too_much(const uint8_t* header, std::size_t offset, uint64_t size, std::size_t held) {
  return {read_fault::truncated_data, chunk_at(header, offset) + " claims " + std::to_string(size) +
                                          " bytes but holds " + std::to_string(held) + "\n"};
}

read_failure unsupported(const std::string& what) {
  return {read_fault::unsupported_format, "unsupported AIFF encoding: " + what + "\n"};
}

// offset is where the chunk's header starts, for messages; claimed is the size that header gives.
struct chunk {
  std::size_t offset = 0;
  uint32_t claimed = 0;
  std::span<const uint8_t> body;  // fewer bytes than claimed where the file is cut short
};

struct found_chunks {
  std::optional<chunk> comm;
  std::optional<chunk> ssnd;
};

// Every size is checked against the bytes after its header before it is
// used; only SSND may run past them, and the walk then ends there.
read_result<found_chunks> find_chunks(std::span<const uint8_t> bytes) {
  found_chunks found;
  // The walk begins right after the FORM header and stops once both chunks are found or the bytes
  // run out.
  std::size_t at = form_header_bytes;
  while (!(found.comm && found.ssnd) && at < bytes.size()) {
    const std::size_t left = bytes.size() - at;
    if (left < chunk_header_bytes) {
      return read_failure{read_fault::truncated_data, "the chunk header at byte " + std::to_string(at) + " holds " +
                                                          std::to_string(left) + " of its 8 bytes\n"};
    }
    const uint8_t* header = bytes.data() + at;
    const uint32_t size = u32(header + 4);
    const std::size_t held = left - chunk_header_bytes;
    const std::size_t body_at = at + chunk_header_bytes;
    // Only the first SSND may run short: a later one takes the else branch and must fit like any
    // other chunk.
    if (!found.ssnd && id_is(header, "SSND")) {
      found.ssnd = chunk{at, size, bytes.subspan(body_at, std::min<std::size_t>(size, held))};
      // An SSND that runs past the end leaves nothing after it to walk, so the walk ends there,
      // with or without a COMM.
      if (size > held) break;
    } else {
      // A second COMM is still checked against the bytes left, but only the first is kept.
      if (size > held) return claims_too_much(header, at, size, held);
      if (!found.comm && id_is(header, "COMM")) found.comm = chunk{at, size, bytes.subspan(body_at, size)};
    }
    // The size is widened to size_t before the sum, and an odd size skips a pad byte: a 5-byte
    // chunk at byte 12 puts the next header at 12 + 8 + 5 + 1 = 26. A pad byte lacking at the end
    // just ends the loop.
    at = body_at + std::size_t{size} + std::size_t{size % 2};
  }
  return found;
}

// The 80-bit extended number of COMM's rate: a sign, a 15-bit exponent and
// a 64-bit mantissa whose top bit is the integer part.
std::optional<uint32_t> extended_rate(const uint8_t* p) {
  const unsigned sign_exponent = u16(p);
  const uint64_t mantissa = uint64_t{u32(p + 2)} << 32 | u32(p + 6);
  // A zero mantissa is a rate of 0, whatever the sign and exponent, which are not checked then.
  if (mantissa == 0) return 0;
  const int exponent = static_cast<int>(sign_exponent & 0x7FFF);
  // Negative rates and the all-ones exponent of infinities and NaNs are refused.
  if ((sign_exponent & 0x8000) != 0 || exponent == 0x7FFF) return std::nullopt;
  // The value is mantissa × 2^(exponent − 16383 − 63). 44100 Hz is stored with exponent 16398 and
  // mantissa 0xAC44 followed by 48 zero bits: 0xAC44 × 2^48 × 2^(16398 − 16446) = 44100.
  const double rate = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
  const double rounded = std::nearbyint(rate);
  // A rate of 2^32 or more after rounding does not fit uint32_t; a very small one rounds to 0 and
  // is kept.
  if (!(rounded < 4294967296.0)) return std::nullopt;
  return static_cast<uint32_t>(rounded);
}

struct compression {
  const char* id;
  sample_type type;
  bool big_endian;
  uint16_t bits;  // 0: the sample size says
};
// Plain AIFF takes the first entry: big-endian integers of COMM's sample size. The ids are all
// distinct, so at most one entry matches.
constexpr compression compressions[] = {
    {"NONE", sample_type::integer, true, 0},         {"twos", sample_type::integer, true, 0},
    {"in24", sample_type::integer, true, 24},        {"in32", sample_type::integer, true, 32},
    {"sowt", sample_type::integer, false, 0},        {"23ni", sample_type::integer, false, 24},
    {"42ni", sample_type::integer, false, 32},       {"fl32", sample_type::floating_point, true, 32},
    {"FL32", sample_type::floating_point, true, 32}, {"fl64", sample_type::floating_point, true, 64},
    {"FL64", sample_type::floating_point, true, 64},
};

struct format {
  uint32_t sample_rate = 0;
  uint16_t channels = 0;
  uint32_t frames = 0;
  uint16_t sample_size = 0;  // significant bits
  sample_encoding encoding;  // the bytes that hold each sample
};

read_result<format> read_comm(const chunk& comm, bool aiff_c) {
  const std::span<const uint8_t> body = comm.body;
  const auto too_short = [&](const char* needed) {
    return read_failure{read_fault::truncated_data, "the \"COMM\" chunk at byte " + std::to_string(comm.offset) +
                                                        " holds " + std::to_string(body.size()) +
                                                        " bytes, too few for " + needed + "\n"};
  };
  if (body.size() < comm_fields_bytes) return too_short("its 18 bytes of fields");
  const uint8_t* p = body.data();
  format f;
  f.channels = u16(p);
  f.frames = u32(p + 2);
  f.sample_size = u16(p + 6);
  const std::optional<uint32_t> rate = extended_rate(p + 8);
  if (!rate) return unsupported("a sample rate that is no number of Hz below 2^32");
  f.sample_rate = *rate;
  compression chosen = compressions[0];
  if (aiff_c) {
    if (body.size() < comm_fields_bytes + 4) return too_short("its compression type");
    const compression* known = nullptr;
    for (const compression& c : compressions) {
      if (std::memcmp(p + comm_fields_bytes, c.id, 4) == 0) known = &c;
    }
    if (known == nullptr) return unsupported("compression type " + quoted_chunk_id(p + comm_fields_bytes));
    chosen = *known;
  }
  if (f.channels == 0) return unsupported("0 channels");
  // Float types take their width from the table and ignore COMM's sample size; an integer size is
  // checked as 1..32 first, then a table width such as in24's replaces it.
  if (chosen.type == sample_type::floating_point) {
    f.sample_size = chosen.bits;
  } else {
    if (f.sample_size < 1 || f.sample_size > 32) {
      return unsupported("samples of " + std::to_string(f.sample_size) + " bits");
    }
    if (chosen.bits != 0) f.sample_size = chosen.bits;
  }
  // Samples of fewer bits are left-justified in whole bytes: read whole,
  // they are the sound times a power of two, which no level sees.
  const auto container = static_cast<uint16_t>((f.sample_size + 7) / 8 * 8);
  // container rounds the size up to whole bytes, 12 bits to 16 and 20 to 24; an 8-bit container is
  // marked big-endian whatever the table says, as one byte has no order.
  f.encoding = sample_encoding{chosen.type, container, chosen.big_endian || container == 8};
  return f;
}

std::string whole_frames_read(std::size_t frames) {
  if (frames == 0) return "it holds no whole frame";
  return frames == 1 ? "its 1 whole frame is read" : "its " + std::to_string(frames) + " whole frames are read";
}

}  // namespace

// The FORM size in bytes 4..7 is not looked at.
bool looks_like_aiff(std::span<const uint8_t> bytes) {
  return bytes.size() >= form_header_bytes && id_is(bytes.data(), "FORM") &&
         (id_is(bytes.data() + 8, "AIFF") || id_is(bytes.data() + 8, "AIFC"));
}

read_result<wav_recording> read_aiff_file(std::span<const uint8_t> bytes, uint32_t channel) {
  if (!looks_like_aiff(bytes)) return read_failure{read_fault::not_riff, "this file doesn't look like an AIFF file\n"};
  const bool aiff_c = id_is(bytes.data() + 8, "AIFC");
  const read_result<found_chunks> chunks = find_chunks(bytes);
  if (!chunks) return chunks.error();
  if (!chunks->comm) {
    // Without COMM, an SSND cut short is reported instead: the walk stopped there, so a COMM may
    // have lain in the bytes that are lacking.
    if (chunks->ssnd && chunks->ssnd->body.size() < chunks->ssnd->claimed) {
      const chunk& s = *chunks->ssnd;
      return claims_too_much(bytes.data() + s.offset, s.offset, s.claimed, s.body.size());
    }
    return read_failure{read_fault::no_format_chunk, "this AIFF file has no \"COMM\" chunk\n"};
  }
  const read_result<format> fmt = read_comm(*chunks->comm, aiff_c);
  if (!fmt) return fmt.error();
  // channel may equal the channel count; only a larger one is refused here.
  if (channel > fmt->channels) {
    return read_failure{read_fault::unsupported_format,
                        "channel " + std::to_string(channel) + " was chosen, but this AIFF file has " +
                            std::to_string(fmt->channels) + (fmt->channels == 1 ? " channel\n" : " channels\n")};
  }
  wav_recording recording;
  recording.container = aiff_c ? "aiff-c" : "aiff";
  recording.sample_rate = fmt->sample_rate;
  recording.channels = fmt->channels;
  recording.encoding = fmt->encoding;
  recording.encoding_name = std::to_string(fmt->sample_size) +
                            (fmt->encoding.type == sample_type::integer ? "-bit integer" : "-bit float");
  std::span<const uint8_t> samples;
  if (chunks->ssnd) {
    const chunk& s = *chunks->ssnd;
    if (s.body.size() < ssnd_fields_bytes) {
      return read_failure{read_fault::truncated_data, chunk_at(bytes.data() + s.offset, s.offset) + " holds " +
                                                          std::to_string(s.body.size()) +
                                                          " bytes, too few for its offset and block size\n"};
    }
    const uint32_t offset = u32(s.body.data());
    // The body holds at least 8 bytes here, so the subtraction cannot wrap; an offset equal to
    // what is left gives no samples, which the frame checks below report.
    if (offset > s.body.size() - ssnd_fields_bytes) {
      return read_failure{read_fault::truncated_data,
                          chunk_at(bytes.data() + s.offset, s.offset) + " puts its samples " + std::to_string(offset) +
                              " bytes in, beyond its " + std::to_string(s.body.size() - ssnd_fields_bytes) +
                              " bytes\n"};
    }
    samples = s.body.subspan(ssnd_fields_bytes + offset);
  } else {
    return read_failure{read_fault::no_data_chunk, "this AIFF file has no \"SSND\" chunk\n"};
  }
  // One frame's bytes; channels is at least 1 and the container at least 8 bits, so block is never
  // 0. Stereo 16-bit gives 4.
  const std::size_t block = std::size_t{fmt->channels} * (fmt->encoding.bits / 8u);
  const std::size_t held = samples.size() / block;
  // Bytes of a partial frame at the end are dropped, and samples past COMM's count are ignored
  // without a warning. E.g. stereo 16-bit with 1003 sample bytes and a count of 300: held 250, so
  // 250 frames.
  const std::size_t frames = std::min<std::size_t>(held, fmt->frames);
  // A COMM that counts no frame fails even when SSND holds samples, since frames is then always 0.
  if (frames == 0 && fmt->frames == 0) {
    return read_failure{read_fault::truncated_data, "this AIFF file holds no frame\n"};
  }
  if (frames < fmt->frames) {
    if (frames == 0) {
      const chunk& s = *chunks->ssnd;
      return read_failure{read_fault::truncated_data, chunk_at(bytes.data() + s.offset, s.offset) +
                                                          " holds no whole frame of the " +
                                                          std::to_string(fmt->frames) + " that \"COMM\" counts\n"};
    }
    recording.warnings.push_back("\"COMM\" counts " + std::to_string(fmt->frames) + " frames but \"SSND\" holds " +
                                 std::to_string(frames) + ": " + whole_frames_read(frames) + "\n");
  }
  // Only the frames kept are passed, frames × block bytes of the samples.
  recording.samples = decoded_frames(samples.first(frames * block), fmt->encoding, fmt->channels, channel);
  recording.frames = frames;
  return recording;
}

}  // namespace partigen
