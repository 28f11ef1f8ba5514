#include "wav/wav_file.hpp"

#include "wav/sample_decode.hpp"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>

namespace {

// Where `bytes` lie in a mapped file, their pages are mapped in one call
// instead of a fault each as the decoder reaches them. Only advice: where
// the bytes were read into memory, or the system lacks the call, nothing
// changes.
void map_pages_of(std::span<const uint8_t> bytes) {
#ifdef MADV_POPULATE_READ
  if (bytes.empty()) return;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(bytes.data());
  const std::uintptr_t first = start / page * page;
  madvise(reinterpret_cast<void*>(first), start + bytes.size() - first, MADV_POPULATE_READ);
#else
  (void)bytes;
#endif
}

}  // namespace

namespace {

constexpr std::size_t riff_header_bytes = 12;
constexpr std::size_t chunk_header_bytes = 8;
constexpr std::size_t format_fields_bytes = 16;
constexpr std::size_t extensible_format_bytes = 40;  // the 16 bytes, a size, 22 bytes of extension
constexpr uint16_t tag_pcm = 1;
constexpr uint16_t tag_float = 3;
constexpr uint16_t tag_extensible = 0xFFFE;

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
bool id_is(const uint8_t* p, const char (&id)[5]) { return std::memcmp(p, id, 4) == 0; }

// A chunk id in quotes, unprintable bytes as \xNN.
std::string quoted_id(const uint8_t* p) {
  std::string text = "\"";
  for (int i = 0; i < 4; ++i) {
    if (p[i] >= 0x20 && p[i] < 0x7F && p[i] != '"' && p[i] != '\\') {
      text += static_cast<char>(p[i]);
    } else {
      constexpr char hex[] = "0123456789ABCDEF";
      text += {'\\', 'x', hex[p[i] >> 4], hex[p[i] & 15]};
    }
  }
  return text + "\"";
}

struct chunk {
  std::size_t offset = 0;  // of its header in the file
  std::span<const uint8_t> body;
};

struct found_chunks {
  std::optional<chunk> format;
  std::optional<chunk> data;
};

// Walks the chunks after the RIFF header until both the format and the data
// chunk are found or the bytes end. Every size is checked against the bytes
// that follow its header before it is used.
result<found_chunks> find_chunks(std::span<const uint8_t> bytes) {
  found_chunks found;
  std::size_t at = riff_header_bytes;
  while (!(found.format && found.data) && at < bytes.size()) {
    const std::size_t left = bytes.size() - at;
    if (left < chunk_header_bytes) {
      return failure{fault::truncated_data, "the chunk header at byte " + std::to_string(at) + " holds " +
                                                std::to_string(left) + " of its 8 bytes\n"};
    }
    const uint8_t* header = bytes.data() + at;
    const uint32_t size = u32(header + 4);
    const std::size_t held = left - chunk_header_bytes;
    if (size > held) {
      return failure{fault::truncated_data, "the " + quoted_id(header) + " chunk at byte " + std::to_string(at) +
                                                " claims " + std::to_string(size) + " bytes but holds " +
                                                std::to_string(held) + "\n"};
    }
    const chunk here{at, bytes.subspan(at + chunk_header_bytes, size)};
    if (!found.format && id_is(header, "fmt ")) {
      found.format = here;
    } else if (!found.data && id_is(header, "data")) {
      found.data = here;
    }
    // An odd-sized chunk is followed by a pad byte; a last chunk may lack it.
    at += chunk_header_bytes + size + (size % 2);
  }
  return found;
}

failure unsupported(const std::string& what) {
  return {fault::unsupported_format, "unsupported encoding: " + what + "\n"};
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
result<uint16_t> sub_format_tag(const uint8_t* guid) {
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

result<format> read_format(const chunk& fmt) {
  const std::span<const uint8_t> body = fmt.body;
  const auto too_short = [&](const char* needed) {
    return failure{fault::truncated_data, "the \"fmt \" chunk at byte " + std::to_string(fmt.offset) + " holds " +
                                              std::to_string(body.size()) + " bytes, too few for " + needed + "\n"};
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
    const result<uint16_t> sub = sub_format_tag(p + 24);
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

}  // namespace

result<wav_recording> read_wav_file(std::span<const uint8_t> bytes, uint32_t channel) {
  if (bytes.size() < riff_header_bytes || !id_is(bytes.data(), "RIFF") || !id_is(bytes.data() + 8, "WAVE")) {
    return failure{fault::not_riff, "this file doesn't look like a .wav\n"};
  }
  const result<found_chunks> chunks = find_chunks(bytes);
  if (!chunks) return chunks.error();
  if (!chunks->format) return failure{fault::no_format_chunk, "this .wav has no \"fmt \" chunk\n"};
  if (!chunks->data) return failure{fault::no_data_chunk, "this .wav has no \"data\" chunk\n"};
  const result<format> fmt = read_format(*chunks->format);
  if (!fmt) return fmt.error();
  if (channel > fmt->channels) {
    return failure{fault::unsupported_format, "channel " + std::to_string(channel) + " was chosen, but this .wav has " +
                                                  std::to_string(fmt->channels) +
                                                  (fmt->channels == 1 ? " channel\n" : " channels\n")};
  }

  const std::span<const uint8_t> data = chunks->data->body;
  wav_recording recording;
  recording.sample_rate = fmt->sample_rate;
  recording.channels = fmt->channels;
  recording.encoding = fmt->encoding;
  recording.samples = decoded_frames(data, fmt->encoding, fmt->channels, channel);
  recording.frames = static_cast<std::size_t>(recording.samples.size());
  return recording;
}

decoded_frames::decoded_frames(std::span<const uint8_t> data, sample_encoding encoding, uint16_t channels,
                               uint32_t channel)
    : data_(data),
      encoding_(encoding),
      channels_(channels),
      channel_(channel),
      frames_(static_cast<int64_t>(data.size() / (std::size_t{channels} * (encoding.bits / 8u)))) {}

// The pages of the bytes from `offset` on, a megabyte at a time, so that
// reading a long recording block by block costs a call per megabyte
// instead of a page fault per page. The bytes whose pages are mapped are
// kept as one range, which a read next to it extends; a read inside it
// costs nothing more.
void decoded_frames::map_pages_before_reading(std::size_t offset, std::size_t length) const {
  constexpr std::size_t ahead = std::size_t{1} << 20;
  if (offset >= mapped_from_ && offset + length <= mapped_to_) return;
  std::size_t from = offset;
  const std::size_t to = std::min(data_.size(), offset + std::max(length, ahead));
  if (offset <= mapped_to_ && to >= mapped_from_) {
    // Next to or across the mapped range: only what lies beyond it.
    if (offset >= mapped_from_) from = mapped_to_;
    mapped_from_ = std::min(mapped_from_, offset);
    mapped_to_ = std::max(mapped_to_, to);
  } else {
    mapped_from_ = offset;
    mapped_to_ = to;
  }
  if (to > from) map_pages_of(data_.subspan(from, to - from));
}

void decoded_frames::read(int64_t first, std::span<double> out) const {
  assert(first >= 0 && first + static_cast<int64_t>(out.size()) <= frames_);
  const std::size_t block = std::size_t{channels_} * (encoding_.bits / 8u);
  const std::span<const uint8_t> bytes = data_.subspan(static_cast<std::size_t>(first) * block, out.size() * block);
  map_pages_before_reading(static_cast<std::size_t>(first) * block, bytes.size());
  decode_frames(bytes, frame_layout{encoding_, channels_}, channel_, out);
}

result<std::vector<uint8_t>> read_whole_file(std::FILE* file) {
  constexpr std::size_t first_step = 1 << 16;
  try {
    std::vector<uint8_t> bytes;
    std::size_t have = 0;
    for (;;) {
      // Grow geometrically with what has arrived, never by a size claimed.
      if (have == bytes.size()) bytes.resize(have + std::max(first_step, have));
      const std::size_t want = bytes.size() - have;
      const std::size_t got = std::fread(bytes.data() + have, 1, want, file);
      have += got;
      if (got < want) break;
    }
    if (std::ferror(file)) return failure{fault::input_not_opened, "could not read input file\n"};
    bytes.resize(have);
    return bytes;
  } catch (const std::bad_alloc&) {
    return failure{fault::out_of_memory, "could not allocate memory for the input file\n"};
  }
}

file_bytes::file_bytes(file_bytes&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      mapped_(std::exchange(other.mapped_, 0)),
      read_(std::move(other.read_)),
      bytes_(std::exchange(other.bytes_, {})) {
  if (!mapping_) bytes_ = read_;
}

file_bytes& file_bytes::operator=(file_bytes&& other) noexcept {
  if (this != &other) {
    if (mapping_) munmap(mapping_, mapped_);
    mapping_ = std::exchange(other.mapping_, nullptr);
    mapped_ = std::exchange(other.mapped_, 0);
    read_ = std::move(other.read_);
    bytes_ = std::exchange(other.bytes_, {});
    if (!mapping_) bytes_ = read_;
  }
  return *this;
}

file_bytes::~file_bytes() {
  if (mapping_) munmap(mapping_, mapped_);
}

result<file_bytes> map_whole_file(std::FILE* file) {
  file_bytes out;
  struct stat info {};
  const int descriptor = fileno(file);
  const off_t position = ftello(file);
  if (descriptor >= 0 && position >= 0 && fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) &&
      info.st_size > position) {
    const auto length = static_cast<std::size_t>(info.st_size);
    void* mapping = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, descriptor, 0);
    if (mapping != MAP_FAILED) {
      out.mapping_ = mapping;
      out.mapped_ = length;
      out.bytes_ = std::span<const uint8_t>(static_cast<const uint8_t*>(mapping), length)
                       .subspan(static_cast<std::size_t>(position));
      return out;
    }
  }
  result<std::vector<uint8_t>> read = read_whole_file(file);
  if (!read) return read.error();
  out.read_ = std::move(*read);
  out.bytes_ = out.read_;
  return out;
}
