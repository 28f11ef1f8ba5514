/*
 * Parses the classic command line with its long options, then checks the options that clash only
 * in combination. parse_command_line walks argv once from the left, handling -v, -h, --help,
 * --version, --each and the long options first. Any other dash argument must be one of five
 * letters with its number in the same argument. The first argument that is not an option becomes
 * the input and the next one the ka1 file. Each line that is not a help or version screen passes
 * through checked. checked gives back the first combination it refuses, or the line itself, with
 * --notes and no period choice turned into a search.
 */
#include "cli/options.hpp"

#include "cli/long_options.hpp"
#include "cli/output_names.hpp"
#include "cli/usage.hpp"

#include <cstring>
#include <optional>

namespace partigen {

int32_t parse_number(const char* text) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  // Accumulate the magnitude, stopping once it passes the int32 range so the
  // value never overflows however many digits follow.
  constexpr int64_t limit = int64_t{INT32_MAX} + 1;
  int64_t magnitude = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    // Past limit the digits are still consumed but no longer added, so magnitude stays below about
    // 2.2e10 and fits in int64.
    if (magnitude <= limit) magnitude = magnitude * 10 + (*p - '0');
  }
  // limit is INT32_MAX + 1 so that "-2147483648" comes back exactly; anything larger saturates to
  // INT32_MIN, "3000000000" gives INT32_MAX, and text with no digits gives 0.
  if (negative) return magnitude >= limit ? INT32_MIN : static_cast<int32_t>(-magnitude);
  return magnitude > INT32_MAX ? INT32_MAX : static_cast<int32_t>(magnitude);
}

namespace {

// Ties a short option's letter to the run_options field its number goes into and to the usage
// fault when no number is joined to it.
struct value_option {
  char letter;
  int32_t run_options::*field;
  usage_fault missing;
};

constexpr value_option value_options[] = {
    {'b', &run_options::begin, usage_fault::missing_begin}, {'e', &run_options::end, usage_fault::missing_end},
    {'q', &run_options::quant, usage_fault::missing_quant}, {'t', &run_options::trunc, usage_fault::missing_trunc},
    {'l', &run_options::length, usage_fault::missing_length},
};

// Carries no usage_fault, unlike usage_failure's results; the message alone says what is wrong.
command_line_error bad_value(std::string message) { return {std::nullopt, std::move(message)}; }

// Options that parse well alone but not together.
result<command_line, command_line_error> checked(const command_line& line) {
  // With --each, a path without {name} would be written by every input.
  const auto needs_name = [&](const char* option, const std::string& path, const char* example) -> std::optional<command_line_error> {
    // An empty path means the option was not given, and passes.
    if (line.each.empty() || path.empty() || path.find("{name}") != std::string::npos) return std::nullopt;
    return bad_value(std::string("--") + option + "=" + path +
                                                ": with --each, the name needs {name}, as in --" + option + "=" +
                                                example + "\n");
  };
  if (auto f = needs_name("out", line.options.out_path, "res/{name}.wav")) return *f;
  if (auto f = needs_name("plot", line.options.plot_path, "res/{name}.svg")) return *f;
  if (auto f = needs_name("envelopes", line.options.envelopes_path, "res/{name}.csv")) return *f;
  if (auto f = needs_name("envelope-plot", line.options.envelope_plot_path, "res/{name}.svg")) return *f;
  // Without --each, {name} would be taken as it is, as part of the file's name.
  const auto stray_name = [&](const char* option, const std::string& path, const char* example) -> std::optional<command_line_error> {
    if (!line.each.empty() || path.find("{name}") == std::string::npos) return std::nullopt;
    return bad_value(std::string("--") + option + "=" + path + ": {name} stands for each input's name with --each; " +
                     "for one input, name the file, as in --" + option + "=" + example + "\n");
  };
  if (auto f = stray_name("out", line.options.out_path, "tone.wav")) return *f;
  if (auto f = stray_name("plot", line.options.plot_path, "tone.svg")) return *f;
  if (auto f = stray_name("envelopes", line.options.envelopes_path, "tone.csv")) return *f;
  if (auto f = stray_name("envelope-plot", line.options.envelope_plot_path, "tone.svg")) return *f;
  // Any given --jobs value, which can only be 1 to 256, fails without --each.
  if (line.each.empty() && line.options.jobs != 0) {
    return bad_value(
        "--jobs=" + std::to_string(line.options.jobs) + ": only with --each, which runs several inputs\n");
  }
  if (line.options.exact && line.options.period_from != period_source::given_period &&
      line.options.period_from != period_source::given_frequency) {
    return bad_value("--exact: only with --period or --frequency, which it takes as they are\n");
  }
  // With --notes, each note writes its own files; {note} is its number.
  const auto note_name = [&](const char* option, const std::string& path, const char* example) -> std::optional<command_line_error> {
    // Passes when the path is empty or when {note} is present exactly when --notes is on;
    // otherwise the message says which way round it went wrong.
    const bool placed = path.find(note_placeholder) != std::string::npos;
    if (path.empty() || placed == line.options.notes) return std::nullopt;
    if (placed) {
      return bad_value(std::string("--") + option + "=" + path + ": {note} stands for each note's number with --notes\n");
    }
    return bad_value(std::string("--") + option + "=" + path + ": with --notes, the name needs {note}, as in --" +
                     option + "=" + example + "\n");
  };
  if (auto f = note_name("out", line.options.out_path, "notes/{note}.wav")) return *f;
  if (auto f = note_name("plot", line.options.plot_path, "notes/{note}.svg")) return *f;
  for (const auto& [option, path] : {std::pair{"envelopes", line.options.envelopes_path},
                                     std::pair{"envelope-plot", line.options.envelope_plot_path}}) {
    const std::string named = std::string("--") + option + "=" + path;
    // All notes share one envelopes file, so {note} is refused in it even with --notes.
    if (path.find(note_placeholder) != std::string::npos) {
      return bad_value(named + ": the envelopes of every note go into one file, each note marked in it\n");
    }
    // Without --notes, following harmonics needs a period choice other than stretch.
    if (!path.empty() && !line.options.notes && line.options.period_from == period_source::stretch) {
      return bad_value(named + ": the harmonics are followed along the tone's pitch; give --auto, --notes, --period "
                               "or --frequency\n");
    }
  }
  if (line.options.notes && (line.options.period_from == period_source::given_period ||
                             line.options.period_from == period_source::given_frequency)) {
    return bad_value("--notes: each note's pitch is found; --period and --frequency give one for all\n");
  }
  const std::string& copies = line.options.ka1_notes_path;
  // --ka1-notes gets the same {note} rule, then needs --notes and a ka1 file named after the
  // input.
  if (auto f = note_name("ka1-notes", copies, "notes/{note}.ka1")) return *f;
  if (!copies.empty() && !line.options.notes) {
    return bad_value("--ka1-notes=" + copies + ": only with --notes, which reads each note\n");
  }
  if (!copies.empty() && line.ka1_file.empty()) {
    return bad_value("--ka1-notes=" + copies + ": name the ka1 file to copy after the input, as in " +
                     "--notes --ka1-notes=" + copies + " tune.wav patch.ka1\n");
  }
  if (line.options.notes && !line.ka1_file.empty() && copies.empty()) {
    return bad_value("--notes: " + line.ka1_file +
                     ": the levels of several notes cannot go into one ka1 file; --ka1-notes=notes/{note}.ka1 "
                     "puts each note's into a copy of it\n");
  }
  if (line.options.json && line.options.verbose) {
    return bad_value("--json: the listings of -v cannot go with it\n");
  }
  // --notes with no period choice becomes a search, set on a copy since line is const; every other
  // line comes back as it was.
  if (line.options.notes && line.options.period_from == period_source::stretch) {
    command_line searched = line;
    searched.options.period_from = period_source::search;
    return searched;
  }
  return line;
}

}  // namespace

result<command_line, command_line_error> parse_command_line(int argc, const char* const* argv) {
  // No argument at all is a usage fault of its own.
  if (argc <= 1) return usage_failure(usage_fault::no_argument);
  command_line line;
  bool long_option_seen = false;
  int index = 1;
  for (; index < argc; ++index) {
    const char* arg = argv[index];
    // The length test comes before the dash test: a one-character input
    // name in this position is a usage error too.
    if (arg[0] == '\0' || arg[1] == '\0') return usage_failure(usage_fault::short_argument);
    // The first argument without a leading dash ends the options and is taken as the input.
    if (arg[0] != '-') break;
    const char* text = arg + 1;
    const char letter = text[0];
    // Only the first letter is tested, so "-verbose" also sets verbose, and any "-h..." shows the
    // short help.
    if (letter == 'v') {
      line.options.verbose = true;
      continue;
    }
    if (letter == 'h') {
      line.shown = screen::short_help;
      // Help ends parsing at once: nothing after it is read, and checked is not run.
      return line;
    }
    if (std::strcmp(text, "-help") == 0 || std::strcmp(text, "-version") == 0) {
      line.shown = text[1] == 'h' ? screen::full_help : screen::version;
      return line;
    }
    if (std::strcmp(text, "-each") == 0) {
      // Every argument after --each is an input, whatever its form; no ka1
      // file can be named. A "--" right after it only says so.
      int rest = index + 1;
      if (rest < argc && std::strcmp(argv[rest], "--") == 0) ++rest;
      for (; rest < argc; ++rest) line.each.push_back(argv[rest]);
      if (line.each.empty()) return bad_value("--each: name the input files after it\n");
      // --each takes the rest of argv, so no input or ka1 file is set on this line.
      return checked(line);
    }
    // "--" followed by more text is tried as a long option; "--" alone skips this.
    if (letter == '-' && text[1] != '\0') {
      const run_result<bool> applied = apply_long_option(text + 1, line.options);
      // A known long option with a bad value fails at once with that option's own message.
      if (!applied) return bad_value(applied.error().message);
      if (*applied) {
        long_option_seen = true;
        continue;
      }
    }
    // After a long option, "--" ends the options, so that an input may
    // start with a dash; the classic command line never had it.
    if (letter == '-' && text[1] == '\0' && long_option_seen) {
      ++index;
      break;
    }
    const value_option* match = nullptr;
    for (const value_option& option : value_options) {
      // The five letters differ, so at most one entry matches.
      if (option.letter == letter) match = &option;
    }
    if (match == nullptr) {
      command_line_error unknown = usage_failure(usage_fault::unknown_option);
      // An unknown long name also lands here, as "-name"; the text goes on its own line above the
      // usage message.
      unknown.message = std::string(text) + "\n" + unknown.message;
      return unknown;
    }
    // A letter alone, as in "-b" with "1000" as the next argument, counts as a missing value: the
    // number must be joined, as in "-b1000".
    if (text[1] == '\0') return usage_failure(match->missing);
    // Whatever follows the letter goes through parse_number, so "-bx" sets begin to 0 without any
    // error.
    line.options.*(match->field) = parse_number(text + 1);
  }
  // Arguments after the ka1 file are never read.
  if (index < argc) line.input = argv[index];
  if (index + 1 < argc) line.ka1_file = argv[index + 1];
  return checked(line);
}

}  // namespace partigen
