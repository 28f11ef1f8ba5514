#include "cli/hints.hpp"

#include "cli/exit_status.hpp"
#include "cli/long_options.hpp"
#include "cli/run_steps.hpp"
#include "cli/unread_formats.hpp"
#include "common/buffered_file.hpp"
#include "wav/sound_file.hpp"
#include "wav/wav_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace partigen {

namespace {

bool is_option(const char* arg) { return arg[0] == '-' && arg[1] != '\0'; }

// Where the arguments of a parsed command line stand around its input.
struct argument_places {
  std::vector<const char*> before;     // the options before the input
  std::vector<const char*> misplaced;  // options after the input
  std::vector<const char*> files;      // other arguments after the input
};

argument_places places_of(int argc, const char* const* argv, int input_at) {
  argument_places places;
  for (int i = 1; i < input_at; ++i) places.before.push_back(argv[i]);
  for (int i = input_at + 1; i < argc; ++i) (is_option(argv[i]) ? places.misplaced : places.files).push_back(argv[i]);
  return places;
}

// The command as it was meant: `added` first, every option before the
// input but `dropped`, then the input and the ka1 file. -q cannot go with
// --auto.
std::string suggested_command(const char* program, const char* added, const argument_places& places,
                              const char* input, const char* dropped = nullptr) {
  std::string command = shell_word(program);
  const auto add = [&](const char* word) {
    command += ' ';
    command += shell_word(word);
  };
  if (added != nullptr) add(added);
  for (const auto* group : {&places.before, &places.misplaced}) {
    for (const char* option : *group) {
      if (added != nullptr && (option[1] == 'q' || std::strcmp(option, added) == 0)) continue;
      if (dropped != nullptr && std::strcmp(option, dropped) == 0) continue;
      add(option);
    }
  }
  add(input);
  if (!places.files.empty()) add(places.files.front());
  return command;
}

// Opened only when it is a regular file: reading a FIFO again would wait
// for a writer, or take what another reader is owed.
buffered_file reopen(const char* name) {
  struct stat info {};
  if (stat(name, &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  return open_buffered(name, "rb");
}

// A plain run that took part of a longer recording as one period: the
// table looks right and means nothing. The run says what it read.
std::string longer_recording_hint(const char* program, const command_line& line, const argument_places& places,
                                  const run_summary& run) {
  const run_options& options = line.options;
  if (options.begin != 0 || options.end != 0 || options.length != 0) return "";
  if (!run.format || !run.first || !run.last || run.format->sample_rate == 0) return "";
  const int64_t frames = run.format->frames;
  const auto begin = static_cast<long long>(*run.first);
  const auto end = static_cast<long long>(*run.last);
  if (frames <= end - begin + 1) return "";
  // The name apart, so that no length of it cuts the line short.
  char text[200];
  std::snprintf(text, sizeof text,
                " holds %lld samples (%.2f s) and this run took samples %lld to %lld as one period; "
                "--auto finds the period: ",
                static_cast<long long>(frames), static_cast<double>(frames) / run.format->sample_rate, begin, end);
  return "hint: " + std::string(line.input) + text + suggested_command(program, "--auto", places, line.input) + "\n";
}

// A file that the canonical reader refused but the general one reads.
std::string general_reader_hint(const char* program, const command_line& line, const argument_places& places) {
  const auto file = reopen(line.input);
  if (!file) return "";
  const read_result<file_bytes> bytes = map_whole_file(file.get());
  if (!bytes) return "";
  const sound_kind kind = identify_sound(bytes->bytes());
  if (kind != sound_kind::unknown && !sound_kind_read(kind)) {
    return "hint: " + unread_format_text(line.input, kind);
  }
  const read_result<wav_recording> recording = read_sound_file(bytes->bytes());
  if (!recording) return "";
  std::string text = "hint: --auto reads this file and finds the period: " +
                     suggested_command(program, "--auto", places, line.input) +
                     "; --any-wav takes the stretch as one period";
  if (recording->channels > 1) {
    text += "; it mixes the " + std::to_string(recording->channels) + " channels, --channel=N takes one";
  }
  return text + "\n";
}

// Whether two words differ by at most one letter left out, added, changed
// or two swapped (a Damerau-Levenshtein distance of at most 1).
bool one_slip_apart(std::string_view a, std::string_view b) {
  if (a.size() > b.size()) std::swap(a, b);
  if (b.size() - a.size() > 1) return false;
  std::size_t start = 0;
  while (start < a.size() && a[start] == b[start]) ++start;
  if (start == a.size()) return true;
  if (a.size() == b.size()) {
    const bool swapped = start + 1 < a.size() && a[start] == b[start + 1] && a[start + 1] == b[start];
    return a.substr(start + (swapped ? 2 : 1)) == b.substr(start + (swapped ? 2 : 1));
  }
  return a.substr(start) == b.substr(start + 1);
}

// The long option that an argument the parser did not take was likely
// meant to be: -auto, --Auto, ---json, --atuo. Nothing for an argument
// that is no near miss, or a real option.
std::optional<std::string> long_option_meant(std::string_view arg) {
  if (!arg.starts_with('-')) return std::nullopt;
  const std::size_t dashes = std::min(arg.find_first_not_of('-'), arg.size());
  const std::size_t equals = arg.find('=');
  std::string name(arg.substr(dashes, equals == std::string_view::npos ? std::string_view::npos : equals - dashes));
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name.size() < 3) return std::nullopt;
  const std::string_view written = arg.substr(dashes, name.size());
  for (const long_option_name& option : long_option_names) {
    const bool exact = name == option.name;
    // A real option as written is no slip.
    if (exact && dashes == 2 && written == option.name) return std::nullopt;
    if (exact || (option.name.size() >= 4 && one_slip_apart(name, option.name))) {
      std::string meant = "--" + std::string(option.name);
      if (option.takes_value) meant += equals != std::string_view::npos ? std::string(arg.substr(equals)) : "=...";
      return meant;
    }
  }
  return std::nullopt;
}

int place_of(int argc, const char* const* argv, const char* arg) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == arg) return i;
  }
  return -1;
}

}  // namespace

bool hints_wanted(const run_io& io) {
  const int descriptor = io.err != nullptr ? fileno(io.err) : -1;
  return descriptor >= 0 && isatty(descriptor) != 0;
}

std::string usage_hints(int argc, const char* const* argv, std::optional<usage_fault> kind) {
  const char* program = argc > 0 ? argv[0] : "partigen";
  if (kind == usage_fault::no_argument) {
    return "hint: to find the period of a recording and measure its harmonics: " + shell_word(program) +
           " --auto recording.wav; --help lists every option\n";
  }
  if (kind == usage_fault::unknown_option) {
    for (int i = 1; i < argc; ++i) {
      if (const std::optional<std::string> meant = long_option_meant(argv[i])) {
        return "hint: " + std::string(argv[i]) + " is not an option; the one meant is likely " + *meant +
               ", with two dashes and in lower case\n";
      }
    }
  }
  char letter = 0;
  const char* example = "";
  switch (kind.value_or(usage_fault::unknown_option)) {
    case usage_fault::missing_begin: letter = 'b', example = "1000"; break;
    case usage_fault::missing_end: letter = 'e', example = "1199"; break;
    case usage_fault::missing_quant: letter = 'q', example = "2"; break;
    case usage_fault::missing_trunc: letter = 't', example = "16"; break;
    case usage_fault::missing_length: letter = 'l', example = "199"; break;
    default: return "";
  }
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-' || argv[i][1] != letter || argv[i][2] != '\0') continue;
    std::string value = example;
    if (i + 1 < argc) {
      const std::string_view next = argv[i + 1];
      const std::size_t sign = next.starts_with('-') ? 1 : 0;
      if (next.size() > sign && next.find_first_not_of("0123456789", sign) == std::string_view::npos) value = next;
    }
    return std::string("hint: write the value right after its letter, with no space: -") + letter + value + "\n";
  }
  return "";
}

std::string run_hints(int argc, const char* const* argv, const command_line& line, const run_summary& run) {
  const int status = run.status;
  if (line.input == nullptr || argc < 1) return "";
  const int input_at = place_of(argc, argv, line.input);
  if (input_at < 0) return "";
  const char* program = argv[0];
  const argument_places places = places_of(argc, argv, input_at);
  std::string text;
  if (!places.misplaced.empty()) {
    text += "hint: options go before the input (after it, " + std::string(places.misplaced.front()) +
            (argv[input_at + 1] == places.misplaced.front() ? " was taken as the ka1 file's name" : " was ignored") +
            "): " + suggested_command(program, nullptr, places, line.input) + "\n";
  }
  if (places.files.size() > 1) {
    text += "hint: only the input and one ka1 file are read; ignored:";
    for (std::size_t i = 1; i < places.files.size(); ++i) {
      text += ' ';
      text += shell_word(places.files[i]);
    }
    text += "\n";
  }
  if (run.several_notes && !line.options.notes) {
    const run_summary::notes_seen& seen = *run.several_notes;
    text += "hint: " + std::string(line.input) + " holds " + std::to_string(seen.count) + " notes" +
            (seen.read > 0 ? " and this run read note " + std::to_string(seen.read) + ", as " + seen.why : "") +
            "; --notes reads each of them: " + suggested_command(program, "--notes", places, line.input, "--auto") +
            "\n";
  }
  if (long_options_given(line)) return text;
  if (status == exit_status::success) {
    text += longer_recording_hint(program, line, places, run);
  } else if (status == exit_status::not_riff || status == exit_status::no_format_chunk ||
             status == exit_status::no_data_chunk || status == exit_status::unsupported_format) {
    text += general_reader_hint(program, line, places);
  }
  return text;
}

}  // namespace partigen
