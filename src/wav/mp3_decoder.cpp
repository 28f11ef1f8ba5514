/*
 * Decodes an MP3 file held in memory into 32-bit float samples with libmad. decode_mp3 cuts tags
 * from both ends, copies the frames with zero padding, and decodes them one at a time through a
 * heap-held mad_state. A Xing or Info frame at the start is not played. Its LAME tag's encoder
 * delay is skipped along with the decoder's own, and its frame count and padding trim the end. The
 * first decoder error or change of layout becomes a stream_break, which is judged once decoding
 * ends.
 */
#include "wav/big_endian.hpp"
#include "wav/decoded_audio.hpp"
#include "wav/file_fields.hpp"
#include "wav/lossy_decoders.hpp"

#include <mad.h>

#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace partigen {

namespace {

using big_endian::u32;

// The samples a layer III decoder gives before the encoder's first.
constexpr std::size_t decoder_delay = 529;


// The bytes before an ID3v1 tag or an APE tag at the end, which are no frames.
std::size_t before_end_tags(std::span<const uint8_t> bytes, std::size_t from) {
  std::size_t end = bytes.size();
  // An ID3v1 tag is the last 128 bytes when they begin with "TAG". It is cut first, so the APE
  // footer is then looked for just before it. Each check needs that many bytes after `from`, so
  // end never falls below it.
  if (end - from >= 128 && std::memcmp(bytes.data() + end - 128, "TAG", 3) == 0) end -= 128;
  if (end - from >= 32 && std::memcmp(bytes.data() + end - 32, "APETAGEX", 8) == 0) {
    const uint8_t* footer = bytes.data() + end - 32;
    // The APE footer holds the tag size little-endian at bytes 12 to 15. When bit 0x80 of byte 23
    // is set, 32 more bytes of header are cut too: a size of 1000 with that bit set gives whole =
    // 1032, and a whole larger than what lies after `from` leaves end as it was.
    const std::size_t size = uint32_t{footer[12]} | uint32_t{footer[13]} << 8 | uint32_t{footer[14]} << 16 |
                             uint32_t{footer[15]} << 24;
    const std::size_t whole = size + ((footer[23] & 0x80) != 0 ? 32 : 0);
    if (whole <= end - from) end -= whole;
  }
  return end;
}

// What the Xing or Info frame that may open the stream says.
struct stream_info {
  std::optional<uint32_t> frames;  // audio frames after it
  std::size_t delay = 0;           // the encoder's, from the LAME tag
  std::size_t padding = 0;
};

std::optional<stream_info> xing_frame(const mad_header& header, const uint8_t* frame, std::size_t length) {
  const bool mpeg1 = (header.flags & MAD_FLAG_LSF_EXT) == 0;
  const bool mono = header.mode == MAD_MODE_SINGLE_CHANNEL;
  // The tag follows the 4-byte frame header, 2 bytes of CRC on a protected frame, and the side
  // information, whose size depends on version and mode. An unprotected MPEG-1 stereo frame puts
  // it at byte 36; an unprotected MPEG-2 mono frame puts it at byte 13.
  std::size_t at = std::size_t{4} + ((header.flags & MAD_FLAG_PROTECTION) != 0 ? 2u : 0u) + (mpeg1 ? (mono ? 17u : 32u) : (mono ? 9u : 17u));
  if (length < at + 8) return std::nullopt;
  if (std::memcmp(frame + at, "Xing", 4) != 0 && std::memcmp(frame + at, "Info", 4) != 0) return std::nullopt;
  const uint32_t flags = u32(frame + at + 4);
  at += 8;
  stream_info info;
  if ((flags & 1) != 0) {
    if (length < at + 4) return info;
    info.frames = u32(frame + at);
    at += 4;
  }
  if ((flags & 2) != 0) at += 4;
  if ((flags & 4) != 0) at += 100;
  if ((flags & 8) != 0) at += 4;
  // The LAME tag: an encoder name, then at byte 21 the delay and padding
  // in 12 bits each.
  if (length >= at + 24 && (std::memcmp(frame + at, "LAME", 4) == 0 || std::memcmp(frame + at, "Lavc", 4) == 0 ||
                            std::memcmp(frame + at, "Lavf", 4) == 0)) {
    const uint8_t* p = frame + at + 21;
    // Example: bytes 0x24, 0x01, 0x30 give a delay of 576 and a padding of 304.
    info.delay = std::size_t{p[0]} << 4 | std::size_t{p[1]} >> 4;
    info.padding = std::size_t{p[1] & 0x0Fu} << 8 | std::size_t{p[2]};
  }
  return info;
}

// Dividing by MAD_F_ONE turns libmad's fixed-point 1.0 into 1.0f; values beyond full scale are
// kept, not clipped.
float sample_value(mad_fixed_t value) {
  return static_cast<float>(static_cast<double>(value) / static_cast<double>(MAD_F_ONE));
}

// The constructor sets up the three libmad structs and the destructor finishes them in reverse
// order. Copying is deleted so that no struct is finished twice.
struct mad_state {
  mad_stream stream;
  mad_frame frame;
  mad_synth synth;
  mad_state() {
    mad_stream_init(&stream);
    mad_frame_init(&frame);
    mad_synth_init(&synth);
  }
  ~mad_state() {
    mad_synth_finish(&synth);
    mad_frame_finish(&frame);
    mad_stream_finish(&stream);
  }
  mad_state(const mad_state&) = delete;
  mad_state& operator=(const mad_state&) = delete;
};

}  // namespace

read_result<wav_recording> decode_mp3(std::span<const uint8_t> bytes, uint32_t channel) {
  const std::string format = "MP3";
  const std::size_t first = after_id3v2(bytes);
  const std::size_t end = before_end_tags(bytes, first);
  if (first >= end)
    return read_failure{read_fault::truncated_data, "the MP3 file holds no frame after its ID3v2 tag\n"};
  try {
    // The decoder reads a few bytes past the last frame: they must be zeros.
    std::vector<uint8_t> data(bytes.begin() + static_cast<std::ptrdiff_t>(first),
                              bytes.begin() + static_cast<std::ptrdiff_t>(end));
    data.resize(data.size() + MAD_BUFFER_GUARD, 0);
    auto state = std::make_unique<mad_state>();
    mad_stream& stream = state->stream;
    mad_stream_buffer(&stream, data.data(), data.size());
    std::optional<decoded_audio> audio;
    std::optional<stream_info> info;
    std::optional<stream_break> broke;
    uint16_t channels = 0;
    uint32_t rate = 0;
    std::size_t frames_read = 0;
    std::size_t produced = 0;  // samples per channel out of the decoder
    uint64_t bitrate_sum = 0;
    std::size_t skip = decoder_delay;
    const unsigned char* stuck_at = nullptr;
    int stuck = 0;
    std::vector<float> interleaved;
    // Maps a decoder pointer back to a byte offset in the whole file, counting the tag cut from
    // the front.
    const auto byte_of = [&](const unsigned char* p) { return first + static_cast<std::size_t>(p - data.data()); };
    for (;;) {
      if (mad_frame_decode(&state->frame, &stream) != 0) {
        // The zeros after the last frame end the stream too.
        if (stream.error == MAD_ERROR_BUFLEN || stream.this_frame >= data.data() + (end - first)) break;
        // A decoder that no longer moves through the bytes is stopped.
        if (stream.this_frame == stuck_at && ++stuck > 4) break;
        // An error at a new place resets the count, so the loop breaks on the sixth error in a row
        // at the same frame start.
        if (stream.this_frame != stuck_at) stuck = 0;
        stuck_at = stream.this_frame;
        if (frames_read == 0 && stream.error == MAD_ERROR_LOSTSYNC) continue;  // bytes before the first frame
        if (!broke) {
          // Only the first break is kept, with its file byte and the number of sample frames
          // decoded before it.
          broke = stream_break{byte_of(stream.this_frame), mad_stream_errorstr(&stream), audio ? audio->frames() : 0};
        }
        if (!MAD_RECOVERABLE(stream.error)) break;
        continue;
      }
      const mad_header& header = state->frame.header;
      // A single frame of another layer refuses the whole file, even after layer III frames have
      // been read.
      if (header.layer != MAD_LAYER_III) {
        return read_failure{read_fault::unsupported_format, "this MPEG audio file is layer " +
                                                                std::to_string(static_cast<int>(header.layer)) +
                                                                ", where partigen reads layer III (MP3)\n"};
      }
      if (frames_read == 0) {
        info = xing_frame(header, stream.this_frame, static_cast<std::size_t>(stream.next_frame - stream.this_frame));
        // The Xing frame counts in frames_read but is not synthesised. Skip grows by the encoder
        // delay, for example 529 + 576 = 1105.
        if (info) {
          skip += info->delay;
          ++frames_read;
          continue;
        }
      }
      ++frames_read;
      mad_synth_frame(&state->synth, &state->frame);
      const mad_pcm& pcm = state->synth.pcm;
      if (!audio) {
        channels = pcm.channels;
        rate = pcm.samplerate;
        // Layout and rate come from the first audio frame; a requested channel past its count
        // fails at once.
        if (channel > channels) return missing_channel(channel, channels, format);
        audio.emplace(sample_type::floating_point, 32, channels);
      } else if (pcm.channels != channels || pcm.samplerate != rate) {
        if (!broke) {
          broke = stream_break{byte_of(stream.this_frame), "a frame of another channel count or rate", audio->frames()};
        }
        continue;
      }
      bitrate_sum += header.bitrate;
      const std::size_t length = pcm.length;
      // `from` is how many of this frame's samples still fall inside the skip. With skip 1105 and
      // a first frame of 1152, from is 1105 and 47 samples are kept; the next frame starts at
      // produced 1152, which is past 1105, so it is kept whole.
      const std::size_t from = produced >= skip ? 0 : std::min(length, skip - produced);
      produced += length;
      interleaved.resize((length - from) * channels);
      for (std::size_t i = from; i < length; ++i) {
        for (std::size_t c = 0; c < channels; ++c) interleaved[(i - from) * channels + c] = sample_value(pcm.samples[c][i]);
      }
      audio->add_floats(interleaved.data(), length - from);
    }
    if (!audio) {
      if (broke)
        return read_failure{read_fault::truncated_data, "the MP3 stream breaks at byte " + std::to_string(broke->byte) +
                                                            " (" + broke->what + ") before its first frame\n"};
      return read_failure{read_fault::truncated_data, "the MP3 file holds no frame\n"};
    }
    std::vector<std::string> warnings;
    if (broke) {
      if (const read_result<> judged = judge_break(*broke, audio->frames(), format, warnings); !judged)
        return judged.error();
    }
    // Samples per frame come from the last header read: 576 when the LSF flag is set, otherwise
    // 1152.
    const std::size_t per_frame = (state->frame.header.flags & MAD_FLAG_LSF_EXT) != 0 ? 576 : 1152;
    if (info && info->frames) {
      const uint64_t given = uint64_t{*info->frames} * per_frame;
      // Example: 100 MPEG-1 frames with delay 576 and padding 304 give 115200 − 880 = 114320
      // samples. A delay plus padding at least as large as the count gives 0.
      const uint64_t total = given > info->delay + info->padding ? given - info->delay - info->padding : 0;
      // The shortfall warning is given only when no break already explains it; either way the
      // audio is then trimmed to at most total.
      if (audio->frames() < total && !broke) {
        warnings.push_back("the MP3 stream's Xing header counts " + std::to_string(total) + " samples but it holds " +
                           std::to_string(audio->frames()) + ": " + whole_frames_read(audio->frames()) + "\n");
      }
      audio->keep_first(static_cast<std::size_t>(std::min<uint64_t>(total, audio->frames())));
    } else if (info) {
      // Without a frame count, only the padding is cut from the end.
      audio->keep_first(audio->frames() > info->padding ? audio->frames() - info->padding : 0);
    }
    if (audio->frames() == 0) return read_failure{read_fault::truncated_data, "the MP3 stream holds no whole frame\n"};
    const std::size_t audio_frames = frames_read - (info ? 1 : 0);
    wav_recording recording = std::move(*audio).recording(rate, channel);
    recording.container = "mp3";
    const bool lsf = (state->frame.header.flags & MAD_FLAG_LSF_EXT) != 0;
    const bool mpeg25 = (state->frame.header.flags & MAD_FLAG_MPEG_2_5_EXT) != 0;
    // MPEG-2.5 is tested before LSF, so a header with both flags is named MPEG-2.5.
    recording.encoding_name = std::string(mpeg25 ? "MPEG-2.5" : lsf ? "MPEG-2" : "MPEG-1") + " layer III";
    recording.bitrate = audio_frames == 0 ? 0 : static_cast<uint32_t>(bitrate_sum / audio_frames);
    recording.warnings = std::move(warnings);
    return recording;
  } catch (const std::bad_alloc&) {
    return decoder_out_of_memory(format);
  }
}

}  // namespace partigen
