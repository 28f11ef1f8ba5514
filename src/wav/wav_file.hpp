#pragma once

#include "wav/read_failure.hpp"
#include "common/sample_source.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace partigen {

// The general reader: any RIFF/WAVE file whose samples are PCM or IEEE
// float, plain or in the extensible format, with any number of channels,
// decoded to one double per frame as the frames are read. It works on the
// whole file in memory and never reads outside the bytes it is given.

enum class sample_type { integer, floating_point };

struct sample_encoding {
  sample_type type = sample_type::integer;
  uint16_t bits = 0;  // bits per sample: 8, 16, 24 or 32 integer; 32 or 64 float
  // The byte order of AIFF, whose 8-bit samples are also signed, where a
  // WAV file's are unsigned: both decode to the same centred values.
  bool big_endian = false;

  friend bool operator==(const sample_encoding&, const sample_encoding&) = default;
};

// The channel choice that mixes all channels.
inline constexpr uint32_t mix_all_channels = 0;

// The frames of a data chunk, decoded as they are read: one sample per
// frame, the chosen channel or the mean of all channels (see
// decode_frames). It reads the bytes it was given, which must outlive it.
class decoded_frames final : public sample_source {
 public:
  decoded_frames() = default;
  decoded_frames(std::span<const uint8_t> data, sample_encoding encoding, uint16_t channels, uint32_t channel);

  int64_t size() const override { return frames_; }
  void read(int64_t first, std::span<double> out) const override;

 private:
  void map_pages_before_reading(std::size_t offset, std::size_t length) const;

  std::span<const uint8_t> data_;
  sample_encoding encoding_;
  uint16_t channels_ = 1;
  uint32_t channel_ = 0;
  int64_t frames_ = 0;
  mutable std::size_t mapped_from_ = 0;  // bytes of data_ whose pages were mapped last
  mutable std::size_t mapped_to_ = 0;
};

struct wav_recording {
  uint32_t sample_rate = 0;  // as the format chunk says; 0 is passed on
  uint16_t channels = 0;     // in the file, at least 1
  sample_encoding encoding;
  std::size_t frames = 0;  // whole frames read from the data chunk; samples.size()
  // One sample per frame: the chosen channel, or the mean of all channels.
  // Integer samples keep their integer scale (16-bit 1000 is 1000.0).
  // 8-bit samples are centred, 0..255 becoming -128..127, unlike the
  // classic reader's: silence is then 0 in every encoding, and the same
  // sound stored in 8 or in 16 bits has the same spectrum, no offset in
  // bin 0 to count in the peak. Float samples are their exact values, NaN
  // and infinities included.
  decoded_frames samples;
  // What the file is: its container ("wav", "aiff", "aiff-c", "flac",
  // "ogg-flac", "mp3", "ogg-vorbis", "ogg-opus"), its encoding as a person
  // names it ("24-bit integer", "32-bit float", "Vorbis"), and for the
  // lossy codecs their mean bit rate in bits per second (0 for the others).
  std::string container = "wav";
  std::string encoding_name;
  uint32_t bitrate = 0;
  // A compressed file is decoded whole, into interleaved frames in
  // `encoding`, held here; `samples` reads them. Empty for WAV and AIFF,
  // whose samples are read where they lie in the file.
  std::shared_ptr<const void> decoded;
  // What was read otherwise than the header says (a data chunk cut short,
  // or one that ends in part of a frame), each a whole line ending in "\n".
  std::vector<std::string> warnings;
};

// Decodes the file held in `bytes`. `channel` is 1-based as a user names
// it (1..channels picks that channel) or mix_all_channels.
//
// The file is "RIFF" <size> "WAVE" and its chunks, or the same beginning
// "RF64" or "BW64" (the 64-bit forms, whose size fields may say
// 0xFFFFFFFF) with a "ds64" chunk first. The chunks are walked by their
// sizes, with a pad byte after each odd-sized chunk, and the first "fmt "
// and the first "data" are taken wherever they lie, in either order; other
// chunks are skipped. The walk stops once both are found, so nothing after
// them is looked at. The RIFF size is not used: streaming writers leave it
// 0 or 0xFFFFFFFF, and the chunks are bounded by the bytes themselves. The
// format's bytes-per-second field and the extensible format's valid bits
// and channel mask are not used either.
//
// In an RF64 or BW64 file, a chunk whose size says 0xFFFFFFFF takes its
// size from the "ds64" chunk: the data size for "data", the table for
// others (the next entry of the table with its id, the table listing them
// in the order of the file).
//
// The data chunk runs to the end of the file when its size says so as a
// writer to a pipe leaves it: 0xFFFFFFFF in a RIFF file, or 0 where no
// chunk follows its header. A data chunk that claims more bytes than the
// file holds (a recording cut short) gives the whole frames it holds, with
// a warning; with no whole frame it is read_fault::truncated_data. Bytes
// of a last, partial frame are not read, with a warning unless the data
// chunk runs to the end of the file.
//
// Failures (each message is one line ending in "\n"):
//   read_fault::not_riff            not "RIFF", "RF64" or "BW64", <size>, "WAVE"
//   read_fault::no_format_chunk     no "fmt " chunk
//   read_fault::no_data_chunk       no "data" chunk
//   read_fault::truncated_data      a chunk header cut short, a chunk other than
//                                   the data chunk that claims more bytes than
//                                   the file holds, a data chunk cut short before
//                                   its first whole frame or before the format
//                                   chunk, a format chunk too short for its
//                                   fields, or an RF64/BW64 file without a whole
//                                   "ds64" chunk at byte 12
//   read_fault::unsupported_format  an encoding other than 8/16/24/32-bit PCM
//                                   or 32/64-bit float, 0 channels, a block
//                                   alignment other than channels x bytes per
//                                   sample, or a chosen channel the file lacks
// The recording's samples read `bytes`, which must outlive them.
read_result<wav_recording> read_wav_file(std::span<const uint8_t> bytes, uint32_t channel = mix_all_channels);

// Reads `file` from its current position to its end. The buffer grows only
// with the bytes that really arrive. A read error is
// read_fault::input_not_opened, no room for the bytes
// read_fault::out_of_memory.
read_result<std::vector<uint8_t>> read_whole_file(std::FILE* file);

// The bytes of `file` from its current position to its end: a regular file
// is mapped into memory (its pages come straight from the page cache, no
// copy), anything else, or a file that cannot be mapped, is read with
// read_whole_file. Failures as for read_whole_file.
//
// The mapping is guarded (wav/mapping_guard.hpp): should another process
// truncate the file while it is mapped, the bytes it lost read as zeros
// and shrank() says so, where an unguarded mapping would end the program.
// The last page the file still holds in part reads as zeros past the new
// end without any fault, so shrank() also compares the file's size now
// with its size when it was mapped.
class file_bytes {
 public:
  file_bytes() = default;
  file_bytes(file_bytes&& other) noexcept;
  file_bytes& operator=(file_bytes&& other) noexcept;
  ~file_bytes();

  std::span<const uint8_t> bytes() const { return bytes_; }
  // True once the mapped file is shorter than it was when mapped, or a
  // read of bytes() met bytes the file no longer holds: what was made of
  // them is not to be trusted. Always false for a file that was read.
  bool shrank() const;

  friend read_result<file_bytes> map_whole_file(std::FILE* file);

 private:
  void release();

  void* mapping_ = nullptr;
  std::size_t mapped_ = 0;
  int guard_ = -1;       // the mapping's slot in the guard
  int descriptor_ = -1;  // the mapped file, for its size now
  std::vector<uint8_t> read_;
  std::span<const uint8_t> bytes_;
};

read_result<file_bytes> map_whole_file(std::FILE* file);

}  // namespace partigen
