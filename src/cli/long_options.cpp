/*
 * Turns one "--name" or "--name=value" argument into a change to run_options. apply_long_option
 * splits the text at the first '=' and tests the name against a fixed chain of names. It then
 * hands the value to a checker that either stores it or gives a failure naming the option as
 * written. Flags refuse any value, path options refuse an empty one, and numbers go through
 * positive_number or positive_integer. The three ways of choosing a period share period_choice, so
 * two different choices fail whatever order they come in.
 */
#include "cli/long_options.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace partigen {

namespace {

// The top of --jobs, matching the range its failure message quotes.
constexpr int32_t max_jobs = 256;

// The message names the option and the value as the user wrote them.
run_failure bad_value(std::string_view option, std::string_view wanted) {
  return {run_fault::bad_option_value, "--" + std::string(option) + ": " + std::string(wanted) + "\n"};
}

// The whole text must be one finite decimal number above 0.
bool positive_number(std::string_view text, double& value) {
  // strtod needs a terminated string, and a string_view need not end in one.
  const std::string copy(text);
  // strtod would skip leading white space, so " 5" is refused here; trailing text is caught by the
  // *end test below.
  if (copy.empty() || std::isspace(static_cast<unsigned char>(copy[0])) != 0) return false;
  char* end = nullptr;
  // Cleared so that only a range error from this very call, as for "1e999", shows in errno.
  errno = 0;
  value = std::strtod(copy.c_str(), &end);
  return errno == 0 && *end == '\0' && std::isfinite(value) && value > 0.0;
}

bool positive_integer(std::string_view text, int32_t& value) {
  // Nine digits at most keep number below 10^9, under INT32_MAX, so the loop cannot overflow;
  // "0000000001" is refused for its length. Only digits pass, so signs and spaces fail, and "0" is
  // stored but gives false.
  if (text.empty() || text.size() > 9) return false;
  int32_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  value = number;
  return number > 0;
}

}  // namespace

run_result<bool> apply_long_option(const char* text, run_options& options) {
  const std::string_view option(text);
  // Only the first '=' splits: "out=a=b.wav" names "out" with the value "a=b.wav". Without '=',
  // the name is the whole text and the value is empty.
  const std::size_t equals = option.find('=');
  const std::string_view name = option.substr(0, equals);
  const bool has_value = equals != std::string_view::npos;
  const std::string_view value = has_value ? option.substr(equals + 1) : std::string_view();

  const auto flag = [&](bool& field) -> run_result<bool> {
    // has_value is true for "json=" with nothing after it, so that is refused too.
    if (has_value) return bad_value(option, "takes no value");
    field = true;
    return true;
  };
  // An option that names a file: `needs` says what, with an example.
  const auto path = [&](std::string& field, const char* needs) -> run_result<bool> {
    // A missing '=' and an empty value after it are refused alike.
    if (value.empty()) return bad_value(option, needs);
    field = value;
    return true;
  };
  const auto period_choice = [&](period_source source) -> run_result<bool> {
    if (options.period_from != period_source::stretch && options.period_from != source) {
      return run_failure{run_fault::bad_option_value,
                         "--" + std::string(option) + ": give only one of --auto, --period and --frequency\n"};
    }
    options.period_from = source;
    return true;
  };

  if (name == "any-wav") return flag(options.any_wav);
  if (name == "json") return flag(options.json);
  if (name == "exact") return flag(options.exact);
  if (name == "notes") return flag(options.notes);
  if (name == "plot") return path(options.plot_path, "needs a file name, as in --plot=tone.svg");
  if (name == "ka1-notes") {
    return path(options.ka1_notes_path, "needs a file name with {note}, as in --ka1-notes=notes/{note}.ka1");
  }
  if (name == "envelope-plot") {
    return path(options.envelope_plot_path, "needs a file name, as in --envelope-plot=envelopes.svg");
  }
  if (name == "envelopes") return path(options.envelopes_path, "needs a file name, as in --envelopes=tone.csv");
  if (name == "out") return path(options.out_path, "needs a file name, as in --out=tone.wav");
  if (name == "auto") {
    // Checked here because period_choice never looks at the value.
    if (has_value) return bad_value(option, "takes no value");
    return period_choice(period_source::search);
  }
  if (name == "period") {
    // Under two samples a period holds no wave that the samples can show.
    if (!positive_number(value, options.period) || options.period < 2.0) {
      return bad_value(option, "needs a period of at least 2 samples, as in --period=100.5");
    }
    return period_choice(period_source::given_period);
  }
  if (name == "frequency") {
    if (!positive_number(value, options.frequency)) return bad_value(option, "needs a frequency in Hz above 0, as in --frequency=440");
    return period_choice(period_source::given_frequency);
  }
  if (name == "channel") {
    if (!positive_integer(value, options.channel)) return bad_value(option, "needs a channel number from 1 on, as in --channel=2");
    return true;
  }
  if (name == "jobs") {
    // The upper bound is tested after parsing: "300" passes positive_integer and fails against
    // max_jobs.
    if (!positive_integer(value, options.jobs) || options.jobs > max_jobs) {
      return bad_value(option, "needs a number of inputs to analyse at once from 1 to 256, as in --jobs=4");
    }
    return true;
  }
  // Not a failure: parse_command_line then goes on to try the text as a short option, and reports
  // it as unknown.
  return false;
}

}  // namespace partigen
