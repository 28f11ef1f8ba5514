#pragma once
// The names of the outputs of runs that write several: {name} stands for
// each input's name with --each, {note} for each note's number with --notes.

#include "cli/command_line.hpp"

#include <string>
#include <string_view>

namespace partigen {

inline constexpr std::string_view name_placeholder = "{name}";
inline constexpr std::string_view note_placeholder = "{note}";

// `pattern` with every `placeholder` replaced by `value`.
std::string filled(std::string pattern, std::string_view placeholder, const std::string& value);

// The resynthesis's name when --out names none: out.wav, and a file per
// note with --notes, per input with --each.
std::string default_out_path(const command_line& line);

}  // namespace partigen
