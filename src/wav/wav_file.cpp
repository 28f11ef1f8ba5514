#include "wav/wav_file.hpp"

#include "wav/file_fields.hpp"
#include "wav/little_endian.hpp"
#include "wav/sample_decode.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <utility>

namespace partigen {

namespace {

constexpr std::size_t riff_header_bytes = 12;
constexpr std::size_t chunk_header_bytes = 8;
constexpr std::size_t format_fields_bytes = 16;
constexpr std::size_t extensible_format_bytes = 40;  // the 16 bytes, a size, 22 bytes of extension
constexpr uint16_t tag_pcm = 1;
constexpr uint16_t tag_float = 3;
constexpr uint16_t tag_extensible = 0xFFFE;

using little_endian::u16;
using little_endian::u32;
using little_endian::u64;
bool id_is(const uint8_t* p, const char (&id)[5]) { return std::memcmp(p, id, 4) == 0; }


constexpr uint32_t size_in_ds64 = 0xFFFFFFFF;  // a 32-bit size field that defers to ds64
constexpr std::size_t ds64_sizes_bytes = 28;    // RIFF, data and sample count sizes, table length
constexpr std::size_t ds64_entry_bytes = 12;    // an id and a 64-bit size

std::string chunk_at(const uint8_t* header, std::size_t offset) {
  return "the " + quoted_chunk_id(header) + " chunk at byte " + std::to_string(offset);
}

read_failure claims_too_much(const uint8_t* header, std::size_t offset, uint64_t size, std::size_t held) {
  return {read_fault::truncated_data, chunk_at(header, offset) + " claims " + std::to_string(size) +
                                          " bytes but holds " + std::to_string(held) + "\n"};
}

// The sizes that stand in for 32-bit size fields of 0xFFFFFFFF in an RF64
// or BW64 file.
struct ds64_sizes {
  uint64_t data = 0;
  std::span<const uint8_t> table;  // entries of an id and a 64-bit size
  std::size_t next_entry = 0;      // entries before it are taken

  // The size of the next chunk `id` in the table. The table is searched
  // from the entry after the last one taken, so that each entry is looked
  // at once in a walk however many chunks ask.
  std::optional<uint64_t> take(const uint8_t* id) {
    for (std::size_t at = next_entry; at < table.size(); at += ds64_entry_bytes) {
      if (std::memcmp(table.data() + at, id, 4) == 0) {
        next_entry = at + ds64_entry_bytes;
        return u64(table.data() + at + 4);
      }
    }
    return std::nullopt;
  }
};

// Reads the "ds64" chunk that must open an RF64 or BW64 file. Returns the
// sizes and sets `after` to the byte after the chunk.
read_result<ds64_sizes> read_ds64(std::span<const uint8_t> bytes, std::size_t& after) {
  const std::size_t at = riff_header_bytes;
  const std::size_t left = bytes.size() - at;
  if (left < chunk_header_bytes) {
    return read_failure{read_fault::truncated_data, "the chunk header at byte " + std::to_string(at) + " holds " +
                                                        std::to_string(left) + " of its 8 bytes\n"};
  }
  const uint8_t* header = bytes.data() + at;
  if (!id_is(header, "ds64")) {
    return read_failure{read_fault::truncated_data, "this " + quoted_chunk_id(bytes.data()) +
                                                        " file has no \"ds64\" chunk at byte " + std::to_string(at) +
                                                        " to give its sizes\n"};
  }
  const uint32_t size = u32(header + 4);
  const std::size_t held = left - chunk_header_bytes;
  if (size > held) return claims_too_much(header, at, size, held);
  const uint8_t* body = header + chunk_header_bytes;
  const auto too_short = [&](const std::string& needed) {
    return read_failure{read_fault::truncated_data, chunk_at(header, at) + " holds " + std::to_string(size) +
                                                        " bytes, too few for " + needed + "\n"};
  };
  if (size < ds64_sizes_bytes) return too_short("its 28 bytes of sizes");
  const uint32_t entries = u32(body + 24);
  if ((size - ds64_sizes_bytes) / ds64_entry_bytes < entries) {
    return too_short("its table of " + std::to_string(entries) + (entries == 1 ? " size" : " sizes"));
  }
  ds64_sizes sizes;
  sizes.data = u64(body + 8);
  sizes.table = std::span<const uint8_t>(body + ds64_sizes_bytes, std::size_t{entries} * ds64_entry_bytes);
  after = at + chunk_header_bytes + size + (size % 2);
  return sizes;
}

// Whether the bytes from `at` on begin with what reads as a chunk header:
// an id of letters, digits and blanks (not one at the start), and a size
// the bytes after it back. Samples seldom look like that; the headers of
// chunks written after a data chunk (LIST, id3, ...) do.
bool chunk_follows(std::span<const uint8_t> bytes, std::size_t at, bool sizes_in_ds64) {
  if (at > bytes.size() || bytes.size() - at < chunk_header_bytes) return false;
  const uint8_t* header = bytes.data() + at;
  for (int i = 0; i < 4; ++i) {
    const auto c = static_cast<char>(header[i]);
    const bool letter_or_digit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letter_or_digit && !(c == ' ' && i > 0)) return false;
  }
  const uint32_t size = u32(header + 4);
  return size <= bytes.size() - at - chunk_header_bytes || (sizes_in_ds64 && size == size_in_ds64);
}

struct chunk {
  std::size_t offset = 0;  // of its header in the file
  std::span<const uint8_t> body;
};

// The data chunk, whose body may be fewer bytes than it claims.
struct data_chunk {
  std::size_t offset = 0;
  uint64_t claimed = 0;  // its size, from its header or ds64
  std::span<const uint8_t> body;
  bool to_end = false;     // the size said "to the end of the file"
  bool cut_short = false;  // the file ends before the size it claims
};

struct found_chunks {
  std::optional<chunk> format;
  std::optional<data_chunk> data;
};

// Walks the chunks from `at` until both the format and the data chunk are
// found or the bytes end. Every size is checked against the bytes that
// follow its header before it is used; only the data chunk may run past
// them, and as it is then the last of the file, the walk ends there.
read_result<found_chunks> find_chunks(std::span<const uint8_t> bytes, std::size_t at, std::optional<ds64_sizes> ds64) {
  found_chunks found;
  while (!(found.format && found.data) && at < bytes.size()) {
    const std::size_t left = bytes.size() - at;
    if (left < chunk_header_bytes) {
      return read_failure{read_fault::truncated_data, "the chunk header at byte " + std::to_string(at) + " holds " +
                                                          std::to_string(left) + " of its 8 bytes\n"};
    }
    const uint8_t* header = bytes.data() + at;
    const uint32_t size_field = u32(header + 4);
    const std::size_t held = left - chunk_header_bytes;
    const std::size_t body_at = at + chunk_header_bytes;
    const bool is_data = !found.data && id_is(header, "data");
    uint64_t size = size_field;
    if (ds64 && size_field == size_in_ds64) {
      if (is_data) {
        size = ds64->data;
      } else if (const std::optional<uint64_t> listed = ds64->take(header)) {
        size = *listed;
      }
    }
    if (is_data) {
      data_chunk data{at, size, {}, false, false};
      data.to_end = (!ds64 && size_field == 0xFFFFFFFF) ||
                    (size == 0 && !chunk_follows(bytes, body_at, ds64.has_value()));
      if (data.to_end || size > held) {
        data.cut_short = !data.to_end;
        data.body = bytes.subspan(body_at);
        found.data = data;
        break;
      }
      data.body = bytes.subspan(body_at, static_cast<std::size_t>(size));
      found.data = data;
    } else {
      if (size > held) return claims_too_much(header, at, size, held);
      if (!found.format && id_is(header, "fmt ")) {
        found.format = chunk{at, bytes.subspan(body_at, static_cast<std::size_t>(size))};
      }
    }
    // An odd-sized chunk is followed by a pad byte; a last chunk may lack
    // it. No overflow: size <= held.
    at = body_at + static_cast<std::size_t>(size) + static_cast<std::size_t>(size % 2);
  }
  return found;
}

read_failure unsupported(const std::string& what) {
  return {read_fault::unsupported_format, "unsupported encoding: " + what + "\n"};
}

// The encodings a user is likely to meet, by their format tag.
struct named_tag {
  uint16_t tag;
  const char* name;
};
constexpr named_tag named_tags[] = {
    {0x0002, "MS ADPCM"}, {0x0006, "A-law"}, {0x0007, "mu-law"}, {0x0011, "IMA ADPCM"},
    {0x0031, "GSM 6.10"}, {0x0050, "MPEG"},  {0x0055, "MP3"},    {0x0092, "AC-3"},
    {0x00FF, "AAC"},      {0x0161, "WMA"},   {0xF1AC, "FLAC"},
};

std::string tag_name(uint16_t tag) {
  for (const named_tag& named : named_tags) {
    if (named.tag == tag) return named.name;
  }
  char text[32];
  std::snprintf(text, sizeof text, "format tag 0x%04X", unsigned{tag});
  return text;
}

std::string guid_text(const uint8_t* g) {
  char text[48];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", u32(g), unsigned{u16(g + 4)},
                unsigned{u16(g + 6)}, g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
  return text;
}

// The sub-format of the extensible format: a GUID whose first four bytes
// are a format tag, and whose other twelve are always these.
read_result<uint16_t> sub_format_tag(const uint8_t* guid) {
  static constexpr std::array<uint8_t, 12> tail = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                   0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  const uint32_t tag = u32(guid);
  if (tag > 0xFFFF || !std::equal(tail.begin(), tail.end(), guid + 4)) {
    return unsupported("extensible sub-format " + guid_text(guid));
  }
  return static_cast<uint16_t>(tag);
}

std::string encoding_text(const sample_encoding& encoding) {
  return std::to_string(encoding.bits) + (encoding.type == sample_type::integer ? "-bit PCM" : "-bit float");
}

struct format {
  uint32_t sample_rate = 0;
  uint16_t channels = 0;
  sample_encoding encoding;
};

read_result<format> read_format(const chunk& fmt) {
  const std::span<const uint8_t> body = fmt.body;
  const auto too_short = [&](const char* needed) {
    return read_failure{read_fault::truncated_data, "the \"fmt \" chunk at byte " + std::to_string(fmt.offset) +
                                                        " holds " + std::to_string(body.size()) +
                                                        " bytes, too few for " + needed + "\n"};
  };
  if (body.size() < format_fields_bytes) return too_short("its 16 bytes of fields");
  const uint8_t* p = body.data();
  uint16_t tag = u16(p);
  const uint16_t channels = u16(p + 2);
  const uint32_t sample_rate = u32(p + 4);
  const uint16_t block_align = u16(p + 12);
  const uint16_t bits = u16(p + 14);  // in the extensible format, the container's
  if (tag == tag_extensible) {
    if (body.size() < extensible_format_bytes) return too_short("the 40 bytes of the extensible format");
    const read_result<uint16_t> sub = sub_format_tag(p + 24);
    if (!sub) return sub.error();
    tag = *sub;
  }
  if (tag != tag_pcm && tag != tag_float) return unsupported(tag_name(tag));

  const sample_encoding encoding{tag == tag_pcm ? sample_type::integer : sample_type::floating_point, bits};
  if (channels == 0) return unsupported("0 channels");
  const bool known_width = encoding.type == sample_type::integer
                               ? bits == 8 || bits == 16 || bits == 24 || bits == 32
                               : bits == 32 || bits == 64;
  if (!known_width) return unsupported(encoding_text(encoding));
  if (block_align != uint32_t{channels} * (bits / 8u)) {
    return unsupported(std::to_string(channels) + (channels == 1 ? " channel of " : " channels of ") +
                       encoding_text(encoding) + " in blocks of " + std::to_string(block_align) + " bytes");
  }
  return format{sample_rate, channels, encoding};
}

std::string whole_frames_read(std::size_t frames) {
  if (frames == 0) return "it holds no whole frame";
  return frames == 1 ? "its 1 whole frame is read" : "its " + std::to_string(frames) + " whole frames are read";
}

}  // namespace

read_result<wav_recording> read_wav_file(std::span<const uint8_t> bytes, uint32_t channel) {
  if (bytes.size() < riff_header_bytes || !id_is(bytes.data() + 8, "WAVE")) {
    return read_failure{read_fault::not_riff, "this file doesn't look like a .wav\n"};
  }
  const bool wide = id_is(bytes.data(), "RF64") || id_is(bytes.data(), "BW64");
  if (!wide && !id_is(bytes.data(), "RIFF"))
    return read_failure{read_fault::not_riff, "this file doesn't look like a .wav\n"};
  std::optional<ds64_sizes> ds64;
  std::size_t first_chunk = riff_header_bytes;
  if (wide) {
    read_result<ds64_sizes> sizes = read_ds64(bytes, first_chunk);
    if (!sizes) return sizes.error();
    ds64 = *sizes;
  }
  const read_result<found_chunks> chunks = find_chunks(bytes, first_chunk, ds64);
  if (!chunks) return chunks.error();
  const std::optional<data_chunk>& data = chunks->data;
  if (!chunks->format) {
    // A data chunk cut short ends the file: the format chunk was after it.
    if (data && data->cut_short) {
      return claims_too_much(bytes.data() + data->offset, data->offset, data->claimed, data->body.size());
    }
    return read_failure{read_fault::no_format_chunk, "this .wav has no \"fmt \" chunk\n"};
  }
  if (!data) return read_failure{read_fault::no_data_chunk, "this .wav has no \"data\" chunk\n"};
  const read_result<format> fmt = read_format(*chunks->format);
  if (!fmt) return fmt.error();
  if (channel > fmt->channels) {
    return read_failure{read_fault::unsupported_format,
                        "channel " + std::to_string(channel) + " was chosen, but this .wav has " +
                            std::to_string(fmt->channels) + (fmt->channels == 1 ? " channel\n" : " channels\n")};
  }

  wav_recording recording;
  const std::size_t block = std::size_t{fmt->channels} * (fmt->encoding.bits / 8u);
  const std::size_t frames = data->body.size() / block;
  const uint8_t* header = bytes.data() + data->offset;
  if (data->cut_short) {
    if (frames == 0) return claims_too_much(header, data->offset, data->claimed, data->body.size());
    recording.warnings.push_back(chunk_at(header, data->offset) + " claims " + std::to_string(data->claimed) +
                                 " bytes but holds " + std::to_string(data->body.size()) + ": " +
                                 whole_frames_read(frames) + "\n");
  } else if (!data->to_end && data->body.size() % block != 0) {
    recording.warnings.push_back(chunk_at(header, data->offset) + " holds " + std::to_string(data->body.size()) +
                                 " bytes, which end in part of a " + std::to_string(block) + "-byte frame: " +
                                 whole_frames_read(frames) + "\n");
  }
  recording.sample_rate = fmt->sample_rate;
  recording.channels = fmt->channels;
  recording.encoding = fmt->encoding;
  recording.encoding_name = std::to_string(fmt->encoding.bits) +
                            (fmt->encoding.type == sample_type::integer ? "-bit integer" : "-bit float");
  recording.samples = decoded_frames(data->body.first(frames * block), fmt->encoding, fmt->channels, channel);
  recording.frames = frames;
  return recording;
}

decoded_frames::decoded_frames(std::span<const uint8_t> data, sample_encoding encoding, uint16_t channels,
                               uint32_t channel)
    : data_(data),
      encoding_(encoding),
      channels_(channels),
      channel_(channel),
      frames_(static_cast<int64_t>(data.size() / (std::size_t{channels} * (encoding.bits / 8u)))) {}

}  // namespace partigen
