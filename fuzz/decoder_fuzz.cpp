// One decoder entry of the general reader over arbitrary bytes, chosen by
// PARTIGEN_FUZZ_DECODER when built (aiff, flac, vorbis, opus, mp3). The
// first byte chooses the channel (0 mixes them) and, for FLAC, whether the
// stream is in Ogg; the rest is the file. Besides what the sanitizers catch,
// checks the promises that hold for any file: a failure of a known kind
// with a one-line message, or a recording whose samples all read back.
#include "fuzz_check.hpp"
#include "wav/aiff_file.hpp"
#include "wav/flac_decoder.hpp"
#include "wav/lossy_decoders.hpp"
#include "wav/sound_file.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

using namespace partigen;

namespace {

bool one_line(const std::string& message) { return !message.empty() && message.find('\n') == message.size() - 1; }

read_result<wav_recording> decode(std::span<const uint8_t> file, uint32_t channel, bool in_ogg) {
  (void)in_ogg;
#if defined(PARTIGEN_FUZZ_AIFF)
  return read_aiff_file(file, channel);
#elif defined(PARTIGEN_FUZZ_FLAC) && defined(PARTIGEN_HAVE_FLAC)
  return decode_flac(file, channel, in_ogg);
#elif defined(PARTIGEN_FUZZ_VORBIS) && defined(PARTIGEN_HAVE_VORBIS)
  return decode_vorbis(file, channel);
#elif defined(PARTIGEN_FUZZ_OPUS) && defined(PARTIGEN_HAVE_OPUS)
  return decode_opus(file, channel);
#elif defined(PARTIGEN_FUZZ_MP3) && defined(PARTIGEN_HAVE_MAD)
  return decode_mp3(file, channel);
#else
  // A build without the decoder: the reader that names the format instead.
  return read_sound_file(file, channel);
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const uint32_t channel = data[0] % 4u;
  const bool in_ogg = (data[0] & 0x80) != 0;
  const std::span<const uint8_t> file(data + 1, size - 1);
  const read_result<wav_recording> read = decode(file, channel, in_ogg);
  if (!read) {
    const read_fault kind = read.error().kind;
    FUZZ_CHECK(kind == read_fault::not_riff || kind == read_fault::no_format_chunk ||
               kind == read_fault::no_data_chunk || kind == read_fault::truncated_data ||
               kind == read_fault::unsupported_format || kind == read_fault::out_of_memory);
    FUZZ_CHECK(one_line(read.error().message));
    return 0;
  }
  const wav_recording& sound = *read;
  for (const std::string& warning : sound.warnings) FUZZ_CHECK(one_line(warning));
  FUZZ_CHECK(sound.channels >= 1 && channel <= sound.channels);
  FUZZ_CHECK(static_cast<int64_t>(sound.frames) == sound.samples.size());
  FUZZ_CHECK(sound.frames > 0);
  const std::vector<double> samples = sound.samples.values(0, sound.samples.size());
  FUZZ_CHECK(samples.size() == sound.frames);
  return 0;
}
