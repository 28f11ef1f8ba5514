/*
 * Identifies an audio file by its leading bytes and routes it to the matching reader.
 * identify_sound checks signatures in a fixed order, and read_sound_file switches on its result.
 * WAV and AIFF go to their readers, the library-backed kinds go to their decoders when the build
 * defines the matching PARTIGEN_HAVE_ macro, and unknown content goes to the WAV reader. Every
 * other kind becomes an unsupported_format failure worded from sound_kind_name and
 * sound_kind_library.
 */
#include "wav/sound_file.hpp"

#include "wav/file_fields.hpp"

#include "wav/aiff_file.hpp"
#include "wav/flac_decoder.hpp"
#include "wav/lossy_decoders.hpp"

#include <array>
#include <cstring>
#include <string>

namespace partigen {

namespace {

// The size check comes first, so a signature that would run past the end fails to match instead of
// reading outside the span.
bool starts_with(std::span<const uint8_t> bytes, std::size_t at, std::string_view text) {
  return bytes.size() >= at + text.size() && std::memcmp(bytes.data() + at, text.data(), text.size()) == 0;
}

// The bytes after the ID3v2 tags that may open an MP3 (or a FLAC) file.

// An MPEG audio frame header at `at`: its layer (1..3), or 0.
int mpeg_layer_at(std::span<const uint8_t> bytes, std::size_t at) {
  if (bytes.size() < at + 4) return 0;
  const uint8_t* h = bytes.data() + at;
  // Requires the 11-bit frame sync: every bit of the first byte and the top three bits of the
  // second.
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return 0;
  const int version = (h[1] >> 3) & 3;  // 1 is reserved
  const int layer = (h[1] >> 1) & 3;     // 0 is reserved: AAC's ADTS
  const int bitrate = h[2] >> 4;
  const int rate = (h[2] >> 2) & 3;
  if (version == 1 || layer == 0 || bitrate == 15 || rate == 3) return 0;
  // The two-bit layer field counts down (3 is layer I, 1 is layer III), so 4 - layer gives 1..3.
  return 4 - layer;
}

bool adts_at(std::span<const uint8_t> bytes, std::size_t at) {
  // Twelve set sync bits with the layer bits zero; the 0xF6 mask ignores the version bit and the
  // protection bit. Seven bytes is the shortest ADTS header.
  return bytes.size() >= at + 7 && bytes[at] == 0xFF && (bytes[at + 1] & 0xF6) == 0xF0;
}

}  // namespace

sound_kind identify_sound(std::span<const uint8_t> bytes) {
  // Any of the four container ids with WAVE at byte 8 counts as WAV; the WAV reader then checks
  // the id itself.
  if (bytes.size() >= 12 && starts_with(bytes, 8, "WAVE") &&
      (starts_with(bytes, 0, "RIFF") || starts_with(bytes, 0, "RIFX") || starts_with(bytes, 0, "RF64") ||
       starts_with(bytes, 0, "BW64")))
    return sound_kind::wav;
  if (looks_like_aiff(bytes)) return sound_kind::aiff;
  if (starts_with(bytes, 0, "OggS") && bytes.size() >= 28) {
    // Byte 26 of an Ogg page header is its segment count, so the first packet follows the 27-byte
    // header and one byte per segment: with 1 segment it starts at byte 28.
    const std::size_t body = 27 + std::size_t{bytes[26]};  // the first packet, after the segment table
    if (starts_with(bytes, body, "\x7F" "FLAC")) return sound_kind::ogg_flac;
    if (starts_with(bytes, body, "\x01vorbis")) return sound_kind::ogg_vorbis;
    if (starts_with(bytes, body, "OpusHead")) return sound_kind::ogg_opus;
    return sound_kind::ogg_other;
  }
  static constexpr std::array<uint8_t, 16> asf_guid = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                                       0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
  if (bytes.size() >= 16 && std::memcmp(bytes.data(), asf_guid.data(), 16) == 0) return sound_kind::asf;
  // Lowercase riff with wave at byte 24 is tested only after the uppercase WAV ids have failed to
  // match.
  if (starts_with(bytes, 0, "riff") && bytes.size() >= 40 && starts_with(bytes, 24, "wave")) return sound_kind::wave64;
  if (starts_with(bytes, 0, "caff")) return sound_kind::caf;
  if (starts_with(bytes, 0, "wvpk")) return sound_kind::wavpack;
  if (starts_with(bytes, 0, "MAC ")) return sound_kind::monkey;
  if (starts_with(bytes, 4, "ftyp")) return sound_kind::mp4;
  // ID3v2 tags may precede FLAC, ADTS and MPEG frames, so these three are looked for at the first
  // byte after the tags.
  const std::size_t after_tags = after_id3v2(bytes);
  if (starts_with(bytes, after_tags, "fLaC")) return sound_kind::flac;
  if (adts_at(bytes, after_tags)) return sound_kind::aac;
  if (const int layer = mpeg_layer_at(bytes, after_tags); layer != 0) {
    return layer == 3 ? sound_kind::mp3 : sound_kind::mpeg_other;
  }
  // An ID3v2 tag with no frame after it: an MP3 file cut short.
  if (starts_with(bytes, 0, "ID3") && after_tags >= bytes.size()) return sound_kind::mp3;
  return sound_kind::unknown;
}

std::string_view sound_kind_name(sound_kind kind) {
  switch (kind) {
    case sound_kind::wav: return "a WAV file";
    case sound_kind::aiff: return "an AIFF file";
    case sound_kind::flac: return "a FLAC file";
    case sound_kind::ogg_flac: return "an Ogg FLAC file";
    case sound_kind::ogg_vorbis: return "an Ogg Vorbis file";
    case sound_kind::ogg_opus: return "an Opus file";
    case sound_kind::mp3: return "an MP3 file";
    case sound_kind::ogg_other: return "an Ogg file of a codec other than Vorbis, Opus or FLAC";
    case sound_kind::mpeg_other: return "an MPEG audio file of layer I or II";
    case sound_kind::mp4: return "an MPEG-4 audio file (M4A, MP4: AAC or ALAC)";
    case sound_kind::aac: return "a raw AAC file (ADTS)";
    case sound_kind::asf: return "a Windows Media file (WMA, ASF)";
    case sound_kind::wave64: return "a Wave64 file";
    case sound_kind::caf: return "a Core Audio file (CAF)";
    case sound_kind::wavpack: return "a WavPack file";
    case sound_kind::monkey: return "a Monkey's Audio file (APE)";
    case sound_kind::unknown: break;
  }
  return "a file of no sound format partigen knows";
}

// Cases exist only for the libraries this build defines; a kind whose macro is absent falls to
// default and gives false.
bool sound_kind_read(sound_kind kind) {
  switch (kind) {
    case sound_kind::wav:
    case sound_kind::aiff: return true;
#ifdef PARTIGEN_HAVE_FLAC
    case sound_kind::flac:
    case sound_kind::ogg_flac: return true;
#endif
#ifdef PARTIGEN_HAVE_VORBIS
    case sound_kind::ogg_vorbis: return true;
#endif
#ifdef PARTIGEN_HAVE_OPUS
    case sound_kind::ogg_opus: return true;
#endif
#ifdef PARTIGEN_HAVE_MAD
    case sound_kind::mp3: return true;
#endif
    default: return false;
  }
}

std::string_view sound_kind_library(sound_kind kind) {
  switch (kind) {
    case sound_kind::flac:
    case sound_kind::ogg_flac: return "libFLAC";
    case sound_kind::ogg_vorbis: return "libvorbisfile";
    case sound_kind::ogg_opus: return "libopusfile";
    case sound_kind::mp3: return "libmad";
    // WAV, AIFF and kinds with no decoder here get the empty string, which read_sound_file takes
    // as a kind partigen never reads.
    default: return "";
  }
}

read_result<wav_recording> read_sound_file(std::span<const uint8_t> bytes, uint32_t channel) {
  const sound_kind kind = identify_sound(bytes);
  switch (kind) {
    case sound_kind::wav: return read_wav_file(bytes, channel);
    case sound_kind::aiff: return read_aiff_file(bytes, channel);
#ifdef PARTIGEN_HAVE_FLAC
    case sound_kind::flac: return decode_flac(bytes, channel, false);
    case sound_kind::ogg_flac: return decode_flac(bytes, channel, true);
#endif
#ifdef PARTIGEN_HAVE_VORBIS
    case sound_kind::ogg_vorbis: return decode_vorbis(bytes, channel);
#endif
#ifdef PARTIGEN_HAVE_OPUS
    case sound_kind::ogg_opus: return decode_opus(bytes, channel);
#endif
#ifdef PARTIGEN_HAVE_MAD
    case sound_kind::mp3: return decode_mp3(bytes, channel);
#endif
    // Unknown content still goes to the WAV reader, so its not_riff failure and message are what
    // the caller sees.
    case sound_kind::unknown: return read_wav_file(bytes, channel);
    default: break;
  }
  std::string text = "this is " + std::string(sound_kind_name(kind)) + ", which ";
  const std::string_view library = sound_kind_library(kind);
  // With a library name, the message says the file is unreadable only because of how this build
  // was made.
  if (library.empty()) {
    text += "partigen does not read\n";
  } else {
    text += "this build of partigen does not read: it was built without " + std::string(library) + "\n";
  }
  return read_failure{read_fault::unsupported_format, text};
}

}  // namespace partigen
