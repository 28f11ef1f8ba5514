/*
 * Decodes FLAC from memory with libFLAC's stream decoder. Its callbacks share one flac_run:
 * read_bytes and tell_bytes serve the span, take_metadata keeps the first STREAMINFO and makes the
 * sample buffer from it, write_frame checks each frame against that STREAMINFO and appends its
 * samples, and note_error keeps the first decoder error with the byte it concerns. STREAMINFO must
 * come before any frame, since write_frame writes into the buffer that take_metadata makes.
 * decode_flac runs the decoder to the end and then weighs what the run holds, in order: a refusal,
 * a missing STREAMINFO, the channel asked for, then a break, a short frame count or a cut Ogg
 * page, and last the MD5 check.
 */
#include "wav/flac_decoder.hpp"

#include "wav/decoded_audio.hpp"
#include "wav/ogg_pages.hpp"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

namespace partigen {

namespace {

// State shared by every callback of one decode; `at` is the read cursor into `bytes`.
struct flac_run {
  std::span<const uint8_t> bytes;
  std::size_t at = 0;
  std::size_t frame_start = 0;  // where the frame after the last one decoded begins, as far as known
  std::optional<FLAC__StreamMetadata_StreamInfo> info;
  std::optional<decoded_audio> audio;
  std::optional<stream_break> broke;
  std::optional<read_failure> refused;  // stops the decoder: out of memory, a frame unlike STREAMINFO
};

// Copies at most *count bytes from the cursor; with none left it sets *count to 0 and reports end
// of stream.
FLAC__StreamDecoderReadStatus read_bytes(const FLAC__StreamDecoder*, FLAC__byte buffer[], std::size_t* count,
                                         void* data) {
  auto& run = *static_cast<flac_run*>(data);
  const std::size_t n = std::min(*count, run.bytes.size() - run.at);
  if (n == 0) {
    *count = 0;
    return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
  }
  std::memcpy(buffer, run.bytes.data() + run.at, n);
  run.at += n;
  *count = n;
  return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

// Reports the read cursor: the bytes handed to the decoder, which can run ahead of what it has
// decoded.
FLAC__StreamDecoderTellStatus tell_bytes(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* data) {
  *offset = static_cast<const flac_run*>(data)->at;
  return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderWriteStatus write_frame(const FLAC__StreamDecoder* decoder, const FLAC__Frame* frame,
                                           const FLAC__int32* const buffer[], void* data) {
  auto& run = *static_cast<flac_run*>(data);
  // Without STREAMINFO there is no sample buffer to write into, so the decoder is stopped.
  if (!run.info) {
    run.refused =
        read_failure{read_fault::truncated_data, "the FLAC stream has no STREAMINFO before its first frame\n"};
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  // The buffer was sized by STREAMINFO's channel count and depth, so a frame that differs stops
  // decoding instead of being appended.
  if (frame->header.channels != run.info->channels || frame->header.bits_per_sample != run.info->bits_per_sample) {
    run.refused =
        read_failure{read_fault::truncated_data, "the FLAC stream breaks at byte " + std::to_string(run.at) +
                                                     ": a frame of " + std::to_string(frame->header.channels) +
                                                     " channels of " + std::to_string(frame->header.bits_per_sample) +
                                                     " bits in a stream of " + std::to_string(run.info->channels) +
                                                     " of " + std::to_string(run.info->bits_per_sample) + "\n"};
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  uint64_t position = 0;
  // Kept up to date frame by frame so that a later error can name a byte; when the position cannot
  // be had, the last known value stays.
  if (decoder != nullptr && FLAC__stream_decoder_get_decode_position(decoder, &position)) {
    run.frame_start = static_cast<std::size_t>(position);
  }
  try {
    run.audio->add_integers(buffer, frame->header.blocksize);
  } catch (const std::bad_alloc&) {
    run.refused = decoder_out_of_memory("FLAC");
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void take_metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* data) {
  auto& run = *static_cast<flac_run*>(data);
  // Only the first STREAMINFO counts; later ones and every other metadata block are ignored.
  if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO || run.info) return;
  run.info = metadata->data.stream_info;
  run.audio.emplace(sample_type::integer, run.info->bits_per_sample, static_cast<uint16_t>(run.info->channels));
  // FLAC seldom packs more than a sixteenth of the samples' bytes; past
  // that (silence, a lying header) the room grows as frames come.
  run.audio->expect_frames(run.info->total_samples, 16 * run.bytes.size());
}

void note_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* data) {
  auto& run = *static_cast<flac_run*>(data);
  // Only the first error is kept; later ones are usually its consequences.
  if (run.broke) return;
  std::string what = FLAC__StreamDecoderErrorStatusString[status];
  if (const std::size_t named = what.find("STATUS_"); named != std::string::npos) what.erase(0, named + 7);
  // The status name, from its "STATUS_" on, becomes lower-case words: a name ending
  // "STATUS_LOST_SYNC" becomes "lost sync".
  for (char& c : what) c = c == '_' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Frames before any STREAMINFO count as zero.
  run.broke = stream_break{run.frame_start, what, run.audio ? run.audio->frames() : 0};
}

struct decoder_deleter {
  void operator()(FLAC__StreamDecoder* decoder) const { FLAC__stream_decoder_delete(decoder); }
};

}  // namespace

read_result<wav_recording> decode_flac(std::span<const uint8_t> bytes, uint32_t channel, bool in_ogg) {
  const std::string format = in_ogg ? "Ogg FLAC" : "FLAC";
  std::optional<std::size_t> ogg_cut;
  // The Ogg pages are checked first: a damaged page fails before any decoding, and a page cut
  // short is kept for a warning.
  if (in_ogg) {
    const ogg_page_walk pages = walk_ogg_pages(bytes);
    if (pages.damaged_at) return damaged_ogg_page(*pages.damaged_at, "Ogg FLAC");
    ogg_cut = pages.cut_short_at;
  }
  const std::unique_ptr<FLAC__StreamDecoder, decoder_deleter> decoder(FLAC__stream_decoder_new());
  if (!decoder) return decoder_out_of_memory(format);
  // With MD5 checking on, FLAC__stream_decoder_finish reports whether the decoded samples match
  // the signature.
  FLAC__stream_decoder_set_md5_checking(decoder.get(), true);
  flac_run run;
  run.bytes = bytes;
  const FLAC__StreamDecoderInitStatus init =
      in_ogg ? FLAC__stream_decoder_init_ogg_stream(decoder.get(), read_bytes, nullptr, tell_bytes, nullptr, nullptr,
                                                    write_frame, take_metadata, note_error, &run)
             : FLAC__stream_decoder_init_stream(decoder.get(), read_bytes, nullptr, tell_bytes, nullptr, nullptr,
                                                write_frame, take_metadata, note_error, &run);
  // When the stream decoder cannot be initialised, it is reported as a build that cannot decode
  // this format.
  if (init != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
    return read_failure{read_fault::unsupported_format, "this build of partigen cannot decode " + format + "\n"};
  }
  // Its return value is not used: the outcome is read from run afterwards.
  FLAC__stream_decoder_process_until_end_of_stream(decoder.get());
  // A refusal from a callback outweighs every other outcome.
  if (run.refused) return *run.refused;
  if (!run.info) {
    if (run.broke)
      return read_failure{read_fault::truncated_data, "the " + format + " stream breaks at byte " +
                                                          std::to_string(run.broke->byte) + " (" + run.broke->what +
                                                          ") before its STREAMINFO\n"};
    return read_failure{read_fault::truncated_data, "the " + format + " stream ends before its STREAMINFO\n"};
  }
  const FLAC__StreamMetadata_StreamInfo info = *run.info;
  // A channel number equal to the count is accepted; only a number above it fails.
  if (channel > info.channels) return missing_channel(channel, static_cast<uint16_t>(info.channels), format);
  std::vector<std::string> warnings;
  const std::size_t frames = run.audio->frames();
  bool whole = true;
  if (run.broke) {
    // judge_break decides whether a break is a failure or a warning over the whole frames read so
    // far.
    if (const read_result<> judged = judge_break(*run.broke, frames, format, warnings); !judged) return judged.error();
    whole = false;
  } else if (frames == 0) {
    return read_failure{read_fault::truncated_data, "the " + format + " stream ends before its first frame\n"};
  } else if (info.total_samples > frames) {
    warnings.push_back("the " + format + " STREAMINFO counts " + std::to_string(info.total_samples) +
                       " frames but the stream holds " + std::to_string(frames) + ": " + whole_frames_read(frames) +
                       "\n");
    whole = false;
  } else if (ogg_cut) {
    warnings.push_back("the " + format + " stream is cut short at byte " + std::to_string(*ogg_cut) + ": " +
                       whole_frames_read(frames) + "\n");
    whole = false;
  }
  // The signature covers the whole stream: a stream cut short cannot match it.
  const bool signed_md5 = std::any_of(std::begin(info.md5sum), std::end(info.md5sum), [](uint8_t b) { return b != 0; });
  // finish is the left operand, so it runs on every path that reaches here, whatever `whole` and
  // signed_md5 are.
  if (!FLAC__stream_decoder_finish(decoder.get()) && whole && signed_md5) {
    warnings.push_back("the samples of this " + format + " file do not match the MD5 signature in its STREAMINFO\n");
  }
  // The samples are moved out of run.audio into the recording, which keeps only `channel`.
  wav_recording recording = std::move(*run.audio).recording(info.sample_rate, channel);
  recording.container = in_ogg ? "ogg-flac" : "flac";
  recording.encoding_name = std::to_string(info.bits_per_sample) + "-bit integer";
  recording.warnings = std::move(warnings);
  return recording;
}

}  // namespace partigen
