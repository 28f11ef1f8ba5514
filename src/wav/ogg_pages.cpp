/*
 * Checks an Ogg file's pages before a decoder reads it, and turns what a decoder gave into a
 * recording. walk_ogg_pages steps from page to page by each header's lacing sizes and computes
 * each page's CRC with a table built at compile time. It records the first failing page that has
 * whole pages after it, or where the file ends short. finish_ogg_stream, shared by the Ogg
 * decoders, weighs a decoder break before a short end and sets the bitrate.
 */
#include "wav/ogg_pages.hpp"

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace partigen {

namespace {

// Ogg's checksum: CRC-32 with the polynomial 0x04C11DB7, not reflected,
// starting from 0, over the page with its checksum field as zeros.
constexpr std::array<uint32_t, 256> crc_table = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i << 24;
    // Each entry is the remainder of byte i placed in the top 8 bits, after eight shift-and-reduce
    // steps.
    for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04C11DB7u : r << 1;
    table[i] = r;
  }
  return table;
}();

uint32_t page_checksum(const uint8_t* page, std::size_t size) {
  constexpr std::size_t field = 22;
  uint32_t crc = 0;
  for (std::size_t i = 0; i < size; ++i) {
    // The stored checksum in bytes 22 to 25 counts as zeros, so the result can be compared with
    // it.
    const uint8_t byte = i >= field && i < field + 4 ? 0 : page[i];
    crc = (crc << 8) ^ crc_table[((crc >> 24) ^ byte) & 0xFF];
  }
  return crc;
}

}  // namespace

ogg_page_walk walk_ogg_pages(std::span<const uint8_t> bytes) {
  constexpr std::size_t page_header_bytes = 27;
  constexpr uint8_t last_of_stream = 4;
  ogg_page_walk walk;
  std::optional<std::size_t> bad_page;
  std::size_t at = 0;
  bool ended = false;
  while (at < bytes.size()) {
    const std::size_t left = bytes.size() - at;
    if (left < 4 || std::memcmp(bytes.data() + at, "OggS", 4) != 0) {
      // Pages further on: this one's header was damaged.
      const uint8_t* rest = bytes.data() + at;
      // Bytes that are not a page end the walk. A later "OggS" marks damage, at the earlier bad
      // page if there is one, otherwise here. Without a later "OggS", nothing is recorded and the
      // rest is left to the decoder.
      for (std::size_t i = 1; i + 4 <= left; ++i) {
        if (std::memcmp(rest + i, "OggS", 4) == 0) {
          if (!walk.damaged_at) walk.damaged_at = bad_page ? *bad_page : at;
          break;
        }
      }
      return walk;
    }
    if (left < page_header_bytes) break;
    const uint8_t* page = bytes.data() + at;
    const std::size_t segments = page[26];
    if (left < page_header_bytes + segments) break;
    std::size_t size = page_header_bytes + segments;
    // A page's size is the header, one lacing byte per segment, and their sum: segments of 255,
    // 255 and 10 give 27 + 3 + 520 = 550.
    for (std::size_t i = 0; i < segments; ++i) size += page[page_header_bytes + i];
    if (left < size) break;
    const uint32_t stored = uint32_t{page[22]} | uint32_t{page[23]} << 8 | uint32_t{page[24]} << 16 |
                            uint32_t{page[25]} << 24;
    // A bad page counts as damaged only once a whole page follows it.
    if (bad_page && !walk.damaged_at) walk.damaged_at = bad_page;
    if (!bad_page && page_checksum(page, size) != stored) bad_page = at;
    // Only the end-of-stream flag of the last whole page decides whether the file ends where it
    // should.
    ended = (page[5] & last_of_stream) != 0;
    at += size;
  }
  if (at < bytes.size()) {
    walk.cut_short_at = bad_page && !walk.damaged_at ? *bad_page : at;
  } else if (bad_page && !walk.damaged_at) {
    walk.cut_short_at = bad_page;  // the last page is broken: the stream ends there
  } else if (!ended) {
    walk.cut_short_at = bytes.size();
  }
  return walk;
}

read_failure damaged_ogg_page(std::size_t at, const char* format) {
  return {read_fault::truncated_data, std::string("the ") + format + " stream breaks at byte " + std::to_string(at) +
                                          " (a page whose checksum fails) and goes on: it is damaged, and nothing was "
                                          "written\n"};
}

read_result<wav_recording> finish_ogg_stream(decoded_audio&& audio, const std::optional<stream_break>& broke,
                                             const ogg_page_walk& pages, const std::string& format, uint32_t rate,
                                             std::size_t bytes, uint32_t channel, const char* container,
                                             const char* encoding_name) {
  std::vector<std::string> warnings;
  // A decoder break takes precedence over a short end. A short end with no audio fails; otherwise
  // it warns.
  if (broke) {
    if (const read_result<> judged = judge_break(*broke, audio.frames(), format, warnings); !judged)
      return judged.error();
  } else if (const std::optional<std::size_t> cut = pages.cut_short_at) {
    if (audio.frames() == 0)
      return read_failure{read_fault::truncated_data, "the " + format + " stream ends before its first frame\n"};
    warnings.push_back("the " + format + " stream is cut short at byte " + std::to_string(*cut) + ": " +
                       whole_frames_read(audio.frames()) + "\n");
  }
  if (audio.frames() == 0)
    return read_failure{read_fault::truncated_data, "the " + format + " stream holds no frame\n"};
  const double seconds = static_cast<double>(audio.frames()) / rate;
  // Example: 480000 frames at 48000 Hz are 10 s, so 200000 bytes give 160000 bits per second.
  const auto bitrate = static_cast<int64_t>(static_cast<double>(bytes) * 8.0 / seconds);
  wav_recording recording = std::move(audio).recording(rate, channel);
  recording.container = container;
  recording.encoding_name = encoding_name;
  recording.bitrate = bitrate > 0 ? static_cast<uint32_t>(bitrate) : 0;
  recording.warnings = std::move(warnings);
  return recording;
}

}  // namespace partigen
