#pragma once

#include "wav/sound_file.hpp"

#include <string>
#include <string_view>

namespace partigen {

// A word that the shell passes on as it is, or the word in single quotes.
std::string shell_word(std::string_view word);

// The command that converts `input` to a WAV file the tool reads, named
// after it: "ffmpeg -i x.m4a -c:a pcm_s24le x.wav".
std::string conversion_command(std::string_view input);

// The message for an input of a kind this build does not read: what it
// is, why it is not read, and the conversion.
std::string unread_format_text(std::string_view input, sound_kind kind);

}  // namespace partigen
