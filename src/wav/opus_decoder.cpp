/*
 * Decodes an Opus file held in memory into 32-bit float samples at 48000 Hz, using opusfile. The
 * page walk runs first and refuses a damaged page. Then opusfile pulls the bytes in order through
 * read_memory from a memory_reader, and decode_opus reads packets of floats into one decoded_audio
 * until the data ends. Recoverable errors are passed over, and the first error becomes the
 * stream_break that finish_ogg_stream judges.
 */
#include "wav/decoded_audio.hpp"
#include "wav/lossy_decoders.hpp"
#include "wav/ogg_pages.hpp"

#include <opusfile.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace partigen {

namespace {

std::string opus_error(int code) {
  switch (code) {
    case OP_HOLE: return "a page is missing or damaged";
    case OP_EBADLINK: return "a link of the stream is damaged";
    case OP_ENOTFORMAT: return "no Opus data";
    case OP_EBADHEADER: return "a damaged header";
    case OP_EVERSION: return "an Opus version this decoder does not know";
    case OP_EBADPACKET: return "a damaged packet";
    case OP_EBADTIMESTAMP: return "a damaged time stamp";
    case OP_EREAD: return "a read failed";
    case OP_EFAULT: return "the decoder ran out of memory";
    default: return "error " + std::to_string(code);
  }
}

struct memory_reader {
  std::span<const uint8_t> bytes;
  std::size_t at = 0;
};

int read_memory(void* source, unsigned char* to, int count) {
  auto& reader = *static_cast<memory_reader*>(source);
  // Copies at most what is left, reading a negative count as 0. At the end it returns 0, which
  // opusfile takes as the end of the data.
  const std::size_t n = std::min(static_cast<std::size_t>(std::max(count, 0)), reader.bytes.size() - reader.at);
  std::memcpy(to, reader.bytes.data() + reader.at, n);
  reader.at += n;
  return static_cast<int>(n);
}

struct file_deleter {
  void operator()(OggOpusFile* file) const { op_free(file); }
};

// Opus decodes at 48000 Hz whatever rate the encoder was given.
constexpr uint32_t opus_rate = 48000;

}  // namespace

read_result<wav_recording> decode_opus(std::span<const uint8_t> bytes, uint32_t channel) {
  const std::string format = "Opus";
  const ogg_page_walk pages = walk_ogg_pages(bytes);
  if (pages.damaged_at) return damaged_ogg_page(*pages.damaged_at, "Opus");
  int error = 0;
  // Read straight through, never seeking: a file cut short then gives
  // what it holds, where a seek to its end would find no last page.
  memory_reader reader{bytes, 0};
  const OpusFileCallbacks callbacks{read_memory, nullptr, nullptr, nullptr};
  const std::unique_ptr<OggOpusFile, file_deleter> file(op_open_callbacks(&reader, &callbacks, nullptr, 0, &error));
  if (!file)
    return read_failure{read_fault::truncated_data,
                        "the " + format + " stream cannot be opened: " + opus_error(error) + "\n"};
  // Link −1 is the current one, which right after opening is the first. Allowing 1 to 255 channels
  // also keeps the buffer size within an int.
  const int first_channels = op_channel_count(file.get(), -1);
  if (first_channels < 1 || first_channels > 255) {
    return read_failure{read_fault::truncated_data,
                        "the " + format + " stream gives " + std::to_string(first_channels) + " channels\n"};
  }
  const auto channels = static_cast<uint16_t>(first_channels);
  if (channel > channels) return missing_channel(channel, channels, format);
  decoded_audio audio(sample_type::floating_point, 32, channels);
  std::optional<stream_break> broke;
  // A packet is at most 120 ms, 5760 samples at 48000 Hz.
  std::vector<float> buffer(std::size_t{5760} * channels);
  std::size_t holes = 0;
  constexpr std::size_t most_holes = 1 << 16;
  try {
    for (;;) {
      int link = 0;
      // `got` is samples per channel, with `link` set to the link they came from; 0 ends the
      // stream.
      const int got = op_read_float(file.get(), buffer.data(), static_cast<int>(buffer.size()), &link);
      if (got == 0) break;
      if (got < 0) {
        // Any other error ends reading. The byte recorded is how far opusfile had read, not the
        // packet's own start.
        if (got != OP_HOLE && got != OP_EBADPACKET && got != OP_EBADTIMESTAMP && got != OP_EBADLINK) {
          broke = stream_break{reader.at, opus_error(got), audio.frames()};
          break;
        }
        if (!broke) broke = stream_break{reader.at, opus_error(got), audio.frames()};
        // The first recoverable error is kept as the break. More than 65536 of them stop the loop,
        // so decoding ends even when errors keep coming.
        if (++holes > most_holes) break;
        continue;
      }
      // Every link must keep the first link's channel count, since the audio and buffer were sized
      // for it.
      if (op_channel_count(file.get(), link) != first_channels) {
        return read_failure{read_fault::unsupported_format,
                            "the " + format +
                                " file chains streams of other channel counts, which partigen "
                                "does not read\n"};
      }
      audio.add_floats(buffer.data(), static_cast<std::size_t>(got));
    }
  } catch (const std::bad_alloc&) {
    return decoder_out_of_memory(format);
  }
  return finish_ogg_stream(std::move(audio), broke, pages, format, opus_rate, bytes.size(), channel, "ogg-opus", "Opus");
}

}  // namespace partigen
