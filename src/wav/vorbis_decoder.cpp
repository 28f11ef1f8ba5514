/*
 * Decodes an Ogg Vorbis stream held in memory into a wav_recording through libvorbisfile. The
 * pages are first walked for damage. libvorbisfile then reads the bytes through read-only
 * callbacks over a memory_stream cursor, and each decoded block is interleaved and appended to a
 * decoded_audio of 32-bit floats. A decode error records a stream_break holding the cursor
 * position and the frames decoded so far. finish_ogg_stream builds the result from the audio, that
 * break and the page walk.
 */
#include "wav/decoded_audio.hpp"
#include "wav/lossy_decoders.hpp"
#include "wav/ogg_pages.hpp"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace partigen {

namespace {

struct memory_stream {
  std::span<const uint8_t> bytes;
  std::size_t at = 0;
};

// Copies whole items only: with 10 bytes left and size 4, it takes 2 items (8 bytes) and moves the
// cursor by 8. A zero size returns 0 before the division.
std::size_t read_memory(void* to, std::size_t size, std::size_t count, void* source) {
  auto& stream = *static_cast<memory_stream*>(source);
  if (size == 0) return 0;
  const std::size_t items = std::min(count, (stream.bytes.size() - stream.at) / size);
  std::memcpy(to, stream.bytes.data() + stream.at, items * size);
  stream.at += items * size;
  return items;
}

long tell_memory(void* source) { return static_cast<long>(static_cast<memory_stream*>(source)->at); }

std::string vorbis_error(long code) {
  switch (code) {
    case OV_HOLE: return "a page is missing or damaged";
    case OV_EBADLINK: return "a link of the stream is damaged";
    case OV_ENOTVORBIS: return "no Vorbis data";
    case OV_EBADHEADER: return "a damaged header";
    case OV_EVERSION: return "a Vorbis version this decoder does not know";
    case OV_EREAD: return "a read failed";
    default: return "error " + std::to_string(code);
  }
}

}  // namespace

read_result<wav_recording> decode_vorbis(std::span<const uint8_t> bytes, uint32_t channel) {
  const std::string format = "Ogg Vorbis";
  const ogg_page_walk pages = walk_ogg_pages(bytes);
  if (pages.damaged_at) return damaged_ogg_page(*pages.damaged_at, "Ogg Vorbis");
  memory_stream stream{bytes, 0};
  // Read straight through, never seeking: a file cut short then gives
  // what it holds, where a seek to its end would find no last page.
  const ov_callbacks callbacks{read_memory, nullptr, nullptr, tell_memory};
  OggVorbis_File file;
  if (const int opened = ov_open_callbacks(&stream, &file, nullptr, 0, callbacks); opened != 0) {
    return read_failure{read_fault::truncated_data,
                        "the " + format + " stream cannot be opened: " + vorbis_error(opened) + "\n"};
  }
  // Runs ov_clear on every return after a successful open, including the failures inside the loop.
  struct closer {
    OggVorbis_File* file;
    ~closer() { ov_clear(file); }
  } close_file{&file};
  const vorbis_info* info = ov_info(&file, -1);
  // A channel count above 255 is refused before the uint16_t cast below, and a rate below 1 before
  // the uint32_t cast.
  if (info == nullptr || info->channels < 1 || info->channels > 255 || info->rate < 1) {
    return read_failure{read_fault::truncated_data, "the " + format + " stream has no usable identification header\n"};
  }
  const auto channels = static_cast<uint16_t>(info->channels);
  const auto rate = static_cast<uint32_t>(info->rate);
  if (channel > channels) return missing_channel(channel, channels, format);
  decoded_audio audio(sample_type::floating_point, 32, channels);
  std::optional<stream_break> broke;
  std::vector<float> interleaved;
  std::size_t holes = 0;
  constexpr std::size_t most_holes = 1 << 16;
  try {
    for (;;) {
      float** pcm = nullptr;
      int link = 0;
      const long got = ov_read_float(&file, &pcm, 4096, &link);
      if (got == 0) break;
      if (got < 0) {
        // Only the first error is kept, with the byte position and the frame count at that moment.
        if (!broke) broke = stream_break{stream.at, vorbis_error(got), audio.frames()};
        // Past a hole the decoder goes on; past anything else it may not.
        if (got != OV_HOLE || ++holes > most_holes) break;
        continue;
      }
      const vorbis_info* now = ov_info(&file, link);
      // Each link of a chained stream is compared with the first; any change of channels or rate
      // fails the whole read.
      if (now == nullptr || now->channels != info->channels || now->rate != info->rate) {
        return read_failure{read_fault::unsupported_format,
                            "the " + format +
                                " file chains streams of other channels or rates, which "
                                "partigen does not read\n"};
      }
      const auto count = static_cast<std::size_t>(got);
      // libvorbisfile gives one array per channel; they are woven into frames because add_floats
      // takes interleaved samples.
      interleaved.resize(count * channels);
      for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t c = 0; c < channels; ++c) interleaved[i * channels + c] = pcm[c][i];
      }
      audio.add_floats(interleaved.data(), count);
    }
  } catch (const std::bad_alloc&) {
    return decoder_out_of_memory(format);
  }
  return finish_ogg_stream(std::move(audio), broke, pages, format, rate, bytes.size(), channel, "ogg-vorbis", "Vorbis");
}

}  // namespace partigen
