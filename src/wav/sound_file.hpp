#pragma once

#include "wav/read_failure.hpp"
#include "wav/wav_file.hpp"

#include <cstdint>
#include <span>
#include <string_view>

namespace partigen {

// What a file is, from its first bytes, whatever its name says.
enum class sound_kind {
  wav,
  aiff,
  flac,
  ogg_flac,
  ogg_vorbis,
  ogg_opus,
  mp3,
  // Known, but not read:
  ogg_other,  // an Ogg stream of another codec
  mpeg_other,  // MPEG audio of layer I or II
  mp4,        // M4A, MP4, 3GP: AAC or ALAC
  aac,        // raw AAC (ADTS)
  asf,        // WMA
  wave64,
  caf,
  wavpack,
  monkey,
  unknown,
};

sound_kind identify_sound(std::span<const uint8_t> bytes);

// How a person names it: "FLAC", "an MPEG-4 audio file (AAC or ALAC)".
std::string_view sound_kind_name(sound_kind kind);

// Whether this build decodes it: WAV and AIFF always, the others where
// their library was found when it was built.
bool sound_kind_read(sound_kind kind);

// The library a kind needs, for the message of a build without it ("" for
// none or a kind no build reads).
std::string_view sound_kind_library(sound_kind kind);

// The general reader: the file in `bytes`, by what it holds. A kind this
// build does not read is read_fault::unsupported_format with a message that
// names it (the command line adds how to convert it); content that is no
// known kind is read_fault::not_riff, as read_wav_file says it.
read_result<wav_recording> read_sound_file(std::span<const uint8_t> bytes, uint32_t channel = mix_all_channels);

}  // namespace partigen
