/*
 * Builds the message for an input of a sound kind this build cannot read. unread_format_text words
 * the kind and the reason, then appends the ffmpeg command from conversion_command, whose two
 * paths go through shell_word so the line can be pasted into a shell as it stands.
 */
#include "cli/unread_formats.hpp"

namespace partigen {

std::string shell_word(std::string_view word) {
  constexpr std::string_view plain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./=:,+-@%{}";
  // An empty word falls through to quoting, so it reaches the command as '' and does not vanish.
  if (!word.empty() && word.find_first_not_of(plain) == std::string_view::npos) return std::string(word);
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'') {
      // A single quote cannot stand inside single quotes, so the quotes are closed, an escaped
      // quote is added and the quotes reopen: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string conversion_command(std::string_view input) {
  const std::size_t slash = input.rfind('/');
  const std::size_t name_at = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t dot = input.rfind('.');
  // Only a dot after the last slash starts an extension, so "dir.x/take" keeps its whole path and
  // becomes "dir.x/take.wav", while "a/x.m4a" gives the stem "a/x". A name that starts with its
  // only dot, as ".take", keeps that dot.
  const std::string_view stem = dot != std::string_view::npos && dot > name_at ? input.substr(0, dot) : input;
  std::string converted = std::string(stem) + ".wav";
  // Never over the input, nor over the out.wav a run writes.
  if (converted == input || input.substr(name_at) == "out.wav" || converted.substr(name_at) == "out.wav") {
    // Examples: "x.wav" would convert onto itself and becomes "x-pcm.wav"; "out.m4a" would give
    // "out.wav" and becomes "out-pcm.wav".
    converted = std::string(stem) + "-pcm.wav";
  }
  return "ffmpeg -i " + shell_word(input) + " -c:a pcm_s24le " + shell_word(converted);
}

std::string unread_format_text(std::string_view input, sound_kind kind) {
  std::string text = std::string(input) + " is " + std::string(sound_kind_name(kind)) + ", which ";
  const std::string_view library = sound_kind_library(kind);
  if (library.empty()) {
    text += "partigen does not read";
  } else {
    text += "this build of partigen does not read (it was built without " + std::string(library) + ")";
  }
  return text + "; convert it to WAV: " + conversion_command(input) + "\n";
}

}  // namespace partigen
