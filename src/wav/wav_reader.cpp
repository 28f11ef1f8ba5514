/*
 * Validates the classic header record by record from the first bytes of a file. Each reader takes
 * its record at a fixed offset and fails with its own read_fault when the bytes are too few or the
 * tag differs. read_header_bytes supplies those bytes, and check_format then decides whether the
 * format chunk is one the classic path handles.
 */
#include "wav/wav_reader.hpp"

namespace partigen {

namespace {

// The bytes of one record, or nothing when the file ends before it does.
template <std::size_t offset, std::size_t size>
std::optional<std::span<const uint8_t, size>> record(std::span<const uint8_t> first_bytes) {
  // A file shorter than offset + size yields no record, which the callers report as the same fault
  // as a wrong tag. For example, 30 bytes fail read_format_chunk, which needs 36.
  if (first_bytes.size() < offset + size) return std::nullopt;
  return first_bytes.subspan<offset, size>();
}

}  // namespace

read_result<riff_header> read_riff_header(std::span<const uint8_t> first_bytes) {
  const auto bytes = record<0, riff_header_size>(first_bytes);
  if (bytes) {
    const riff_header riff = decode_riff_header(*bytes);
    // Only the tag decides; riff_size and form_type are returned untested.
    if (tag_is(riff.chunk_tag, "RIFF")) return riff;
  }
  return read_failure{read_fault::not_riff, "this file doesn't look like a .wav\n"};
}

read_result<format_chunk> read_format_chunk(std::span<const uint8_t> first_bytes) {
  const auto bytes = record<riff_header_size, format_chunk_size>(first_bytes);
  if (bytes) {
    const format_chunk format = decode_format_chunk(*bytes);
    if (tag_is(format.chunk_tag, "fmt ")) return format;
  }
  return read_failure{read_fault::no_format_chunk, "this wave file doesn't start with a format chunk\n"};
}

read_result<data_chunk_header> read_data_chunk_header(std::span<const uint8_t> first_bytes) {
  const auto bytes = record<riff_header_size + format_chunk_size, data_chunk_header_size>(first_bytes);
  if (bytes) {
    const data_chunk_header data = decode_data_chunk_header(*bytes);
    if (tag_is(data.chunk_tag, "data")) return data;
  }
  return read_failure{read_fault::no_data_chunk, "the data chunk isn't right after the format chunk ... bummer\n"};
}

read_result<> check_format(const format_chunk& format) {
  const bool supported = format.format_tag == 1 && format.channels == 1 &&
                         (format.bits_per_sample == 8 || format.bits_per_sample == 16) &&
                         (format.block_align == 1 || format.block_align == 2);
  if (supported) return {};
  return read_failure{read_fault::unsupported_format, "wav file type not supported\n"};
}

std::vector<uint8_t> read_header_bytes(std::FILE* file) {
  std::vector<uint8_t> bytes(wav_header_size);
  // fread returns fewer bytes at end of file or on an error, and the vector shrinks to what
  // arrived. Neither case is reported here, so the record readers find the shortfall.
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  return bytes;
}

}  // namespace partigen
