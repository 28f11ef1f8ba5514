/*
 * Fills placeholders into output name patterns, and gives the default pattern for the
 * resynthesis's name.
 */
#include "cli/output_names.hpp"

namespace partigen {

std::string filled(std::string pattern, std::string_view placeholder, const std::string& value) {
  // The search resumes past the inserted value, so a value that itself holds the placeholder is
  // not replaced again.
  for (std::size_t at = pattern.find(placeholder); at != std::string::npos;
       at = pattern.find(placeholder, at + value.size())) {
    pattern.replace(at, placeholder.size(), value);
  }
  return pattern;
}

std::string default_out_path(const command_line& line) {
  const std::string name = line.each.empty() ? "out" : "{name}.out";
  return name + (line.options.notes ? "-{note}.wav" : ".wav");
}

}  // namespace partigen
