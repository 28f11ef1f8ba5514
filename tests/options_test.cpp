/*
 * Checks how the command line becomes a parsed `command_line` or a `command_line_error`. `parse`
 * puts the program name in front of the test's arguments and builds an argv of C strings pointing
 * into them. It keeps those strings alive beside the result, so the pointers in the result can
 * still be compared by address. The tests cover classic short options, defaults, the first error
 * met, the full usage text, and long options with their checks on values.
 */
#include "cli/options.hpp"

#include <gtest/gtest.h>

#include <optional>

#include <string>
#include <vector>

using namespace partigen;

namespace {

// The arguments outlive the parsed line, which points into them.
struct parsed {
  // The result's `input`, `ka1_file` and `each` may point into these strings. Moving the vector
  // hands over its buffer, so the strings stay where they were and their `c_str()` pointers remain
  // valid.
  std::vector<std::string> args;
  result<command_line, command_line_error> line;
  // Both accessors read the parsed line and are only meaningful when `line.ok()`.
  const command_line& operator*() const { return *line; }
  const command_line* operator->() const { return &*line; }
};

parsed parse(std::vector<std::string> args) {
  // The program name goes in before any `c_str()` is taken, since inserting later could move the
  // strings.
  args.insert(args.begin(), "partigen");
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  // The argument count is passed as an int, as `main` receives it.
  result<command_line, command_line_error> line = parse_command_line(static_cast<int>(argv.size()), argv.data());
  return {std::move(args), std::move(line)};
}

// The position of the input among the arguments, counting the program name
// as 0; -1 when none is left.
std::ptrdiff_t input_index(const parsed& p) {
  for (std::size_t i = 0; i < p.args.size(); ++i) {
    // This compares addresses, not text, so it finds the argument the input was taken from even
    // when two arguments read the same. For example, `{"-b10", "in.wav"}` becomes `[partigen,
    // -b10, in.wav]`, giving 2. A null input matches no argument, giving -1.
    if (p->input == p.args[i].c_str()) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

// Leading blanks are skipped and one sign is read. Digits are read up to the first non-digit, and
// anything out of range clamps to the int32 limits. So "2147483648" gives INT32_MAX, and "--5"
// gives 0 because a second sign ends the number.
TEST(Options, ParseNumberConvertsLikeAtoiButSaturates) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"100", 100},          {"12abc", 12},          {"x", 0},
      {"", 0},               {"-5", -5},             {"+7", 7},
      {"  \t42", 42},        {"--5", 0},             {"+-5", 0},
      {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN},
      {"2147483647", INT32_MAX},  {"2147483648", INT32_MAX},
      {"-2147483648", INT32_MIN}, {"-2147483649", INT32_MIN},
      {"000000000000000000000000000012", 12},
      {"123456789012345678901234567890", INT32_MAX},
  };
  // The text is printed in quotes so that a failing empty or blank case can be seen.
  for (const auto& c : cases) EXPECT_EQ(parse_number(c.text), c.value) << '"' << c.text << '"';
}

// What a classic command line sets, for each arrangement of its arguments.
TEST(Options, ClassicArgumentsSetTheirFields) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    screen shown;
    std::ptrdiff_t input;  // -1: none
    const char* ka1_file;
    bool verbose;
    // Fields not given take the defaults these rows expect: 0 for begin, end and length, 1 for
    // quant, 64 for trunc. In "every value" the input sits at position 7 after the program name;
    // the next argument is the ka1 file and "more" is left unread.
    int32_t begin, end, length, quant, trunc;
  } cases[] = {
      {"every value", {"-b10", "-e20", "-q3", "-t16", "-l5", "-verbose", "in.wav", "x.ka1", "more"},
       screen::none, 7, "x.ka1", true, 10, 20, 5, 3, 16},
      {"a later value over an earlier one", {"-b10", "-b20", "in.wav"}, screen::none, 3, "", false, 20, 0, 0, 1, 64},
      {"only the first letter counts", {"-vq", "in.wav"}, screen::none, 2, "", true, 0, 0, 0, 1, 64},
      {"a value with no digits", {"-tall", "in.wav"}, screen::none, 2, "", false, 0, 0, 0, 1, 0},
      {"-help is -h", {"-help"}, screen::short_help, -1, "", false, 0, 0, 0, 1, 64},
      {"--help before an unknown option", {"--help", "-x"}, screen::full_help, -1, "", false, 0, 0, 0, 1, 64},
      {"--version after -v", {"-v", "--version"}, screen::version, -1, "", true, 0, 0, 0, 1, 64},
      {"an option after the input is the ka1 file", {"in.wav", "-v"}, screen::none, 1, "-v", false, 0, 0, 0, 1, 64},
      {"no input after the options", {"-v"}, screen::none, -1, "", true, 0, 0, 0, 1, 64},
      {"an empty ka1 name", {"in.wav", ""}, screen::none, 1, "", false, 0, 0, 0, 1, 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const parsed p = parse(c.args);
    // An assertion failure ends the whole test, not just this row, and prints the parser's
    // message.
    ASSERT_TRUE(p.line.ok()) << p.line.error().message;
    EXPECT_EQ(p->shown, c.shown);
    EXPECT_EQ(input_index(p), c.input);
    EXPECT_EQ(p->ka1_file, c.ka1_file);
    EXPECT_EQ(p->options.verbose, c.verbose);
    EXPECT_EQ(p->options.begin, c.begin);
    EXPECT_EQ(p->options.end, c.end);
    EXPECT_EQ(p->options.length, c.length);
    EXPECT_EQ(p->options.quant, c.quant);
    EXPECT_EQ(p->options.trunc, c.trunc);
  }
}

// `partigen in.wav` runs as if the documented default of each option had
// been given (-e0 and -l0 count as not given), and as a classic run.
TEST(Options, NoOptionRunsAsTheDocumentedDefaults) {
  const parsed bare = parse({"in.wav"});
  ASSERT_TRUE(bare.line.ok());
  EXPECT_EQ(bare->shown, screen::none);
  EXPECT_EQ(bare->ka1_file, "");
  // With no long option, the classic reader is used and the period comes from the stretch.
  EXPECT_FALSE(bare->options.general_reader());
  EXPECT_EQ(bare->options.period_from, period_source::stretch);
  // Each option given at its default value must leave every field as the bare run sets it.
  for (const char* given : {"-b0", "-e0", "-l0", "-q1", "-t64"}) {
    SCOPED_TRACE(given);
    const parsed p = parse({given, "in.wav"});
    ASSERT_TRUE(p.line.ok());
    EXPECT_EQ(p->options.verbose, bare->options.verbose);
    EXPECT_EQ(p->options.begin, bare->options.begin);
    EXPECT_EQ(p->options.end, bare->options.end);
    EXPECT_EQ(p->options.length, bare->options.length);
    EXPECT_EQ(p->options.quant, bare->options.quant);
    EXPECT_EQ(p->options.trunc, bare->options.trunc);
  }
}

TEST(Options, FirstErrorEndsParsing) {
  const struct {
    std::vector<std::string> args;
    // An empty expectation means the parse succeeds and shows the short help.
    std::optional<usage_fault> error;  // none: the help screen
  } cases[] = {
      {{"-"}, usage_fault::short_argument},
      {{""}, usage_fault::short_argument},
      {{"a"}, usage_fault::short_argument},
      {{"-b"}, usage_fault::missing_begin},
      {{"-b", "100"}, usage_fault::missing_begin},
      {{"-e"}, usage_fault::missing_end},
      {{"-q"}, usage_fault::missing_quant},
      {{"-t"}, usage_fault::missing_trunc},
      {{"-l"}, usage_fault::missing_length},
      {{"-x5"}, usage_fault::unknown_option},
      {{"-x", "-h"}, usage_fault::unknown_option},
      {{"-h", "-x"}, std::nullopt},
      {{"-b", "-h"}, usage_fault::missing_begin},
      {{"-v", "-h", "in.wav"}, std::nullopt},
  };
  for (const auto& c : cases) {
    const parsed p = parse(c.args);
    if (c.error) {
      // `PrintToString` prints the argument vector, so a failing row names itself.
      ASSERT_FALSE(p.line.ok()) << testing::PrintToString(c.args);
      EXPECT_EQ(p.line.error().usage, *c.error) << testing::PrintToString(c.args);
    } else {
      ASSERT_TRUE(p.line.ok()) << testing::PrintToString(c.args);
      EXPECT_EQ(p->shown, screen::short_help) << testing::PrintToString(c.args);
    }
  }
  // A count of one, the program name alone, with no array gives `no_argument`.
  EXPECT_EQ(parse_command_line(1, nullptr).error().usage, usage_fault::no_argument);
}

TEST(Options, UsageErrorsCarryTheirWholeText) {
  const std::string usage = "usage: partigen [options] foo.wav [bar.ka1]\npartigen -h for a help screen\n";
  // The usage text ends with a code: 4 for a missing `-b` value, 20 for an unknown option. An
  // unknown option's text is printed without its first dash, so "-V" shows "V" and "--v" shows
  // "-v".
  EXPECT_EQ(parse({"-b"}).line.error().message, usage + "code 4\n");
  EXPECT_EQ(parse({"-V"}).line.error().message, "V\n" + usage + "code 20\n");
  EXPECT_EQ(parse({"--v"}).line.error().message, "-v\n" + usage + "code 20\n");
  const std::string long_text(300, 'z');
  // A 300-character option comes back whole in the message.
  EXPECT_EQ(parse({"-" + long_text}).line.error().message, long_text + "\n" + usage + "code 20\n");
}

TEST(Options, LongOptionsSetTheirFields) {
  // Long and short options mix in any order. After the program name the input is the seventh
  // argument, position 6.
  const parsed p = parse({"-t8", "--any-wav", "--channel=2", "--period=100.25", "-b5", "in.wav"});
  ASSERT_TRUE(p.line.ok()) << p.line.error().message;
  EXPECT_TRUE(p->options.any_wav);
  EXPECT_EQ(p->options.channel, 2);
  EXPECT_EQ(p->options.period_from, period_source::given_period);
  EXPECT_EQ(p->options.period, 100.25);
  EXPECT_EQ(p->options.begin, 5);
  EXPECT_EQ(p->options.trunc, 8);
  EXPECT_EQ(input_index(p), 6);

  EXPECT_EQ(parse({"--auto", "in.wav"})->options.period_from, period_source::search);
  // Any long option such as `--auto` switches to the general reader, which `-v` alone does not.
  EXPECT_TRUE(parse({"--auto", "in.wav"})->options.general_reader());
  // The frequency is read as a floating-point number, so "1e3" gives 1000.
  EXPECT_EQ(parse({"--frequency=1e3", "in.wav"})->options.frequency, 1000.0);
  // Repeating `--auto` is not a conflict; only mixing `--auto`, `--period` and `--frequency` is.
  EXPECT_EQ(parse({"--auto", "--auto", "in.wav"})->options.period_from, period_source::search);
  EXPECT_FALSE(parse({"-v", "in.wav"})->options.general_reader());
}

TEST(Options, LongOptionsBadValuesNameTheOptionAndTheValue) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--period=abc"}, "--period=abc: needs a period of at least 2 samples, as in --period=100.5\n"},
      {{"--period"}, "--period: needs a period of at least 2 samples, as in --period=100.5\n"},
      {{"--period="}, "--period=: needs a period of at least 2 samples, as in --period=100.5\n"},
      {{"--period=0"}, "--period=0: needs a period of at least 2 samples, as in --period=100.5\n"},
      {{"--period=-3"}, "--period=-3: needs a period of at least 2 samples, as in --period=100.5\n"},
      {{"--period=5x"}, "--period=5x: needs a period of at least 2 samples, as in --period=100.5\n"},
      {{"--period= 5"}, "--period= 5: needs a period of at least 2 samples, as in --period=100.5\n"},
      {{"--period=inf"}, "--period=inf: needs a period of at least 2 samples, as in --period=100.5\n"},
      {{"--period=nan"}, "--period=nan: needs a period of at least 2 samples, as in --period=100.5\n"},
      {{"--period=1e999"}, "--period=1e999: needs a period of at least 2 samples, as in --period=100.5\n"},
      {{"--period=1.99"}, "--period=1.99: needs a period of at least 2 samples, as in --period=100.5\n"},
      {{"--jobs=2", "in.wav"}, "--jobs=2: only with --each, which runs several inputs\n"},
      {{"--plot=p.svg", "--each", "a.wav"}, "--plot=p.svg: with --each, the name needs {name}, as in --plot=res/{name}.svg\n"},
      {{"--frequency=-440"}, "--frequency=-440: needs a frequency in Hz above 0, as in --frequency=440\n"},
      {{"--channel=0"}, "--channel=0: needs a channel number from 1 on, as in --channel=2\n"},
      {{"--channel=1.5"}, "--channel=1.5: needs a channel number from 1 on, as in --channel=2\n"},
      {{"--channel=9999999999"}, "--channel=9999999999: needs a channel number from 1 on, as in --channel=2\n"},
      {{"--auto=yes"}, "--auto=yes: takes no value\n"},
      {{"--any-wav=1"}, "--any-wav=1: takes no value\n"},
      {{"--auto", "--period=100"}, "--period=100: give only one of --auto, --period and --frequency\n"},
      {{"--frequency=440", "--auto"}, "--auto: give only one of --auto, --period and --frequency\n"},
  };
  for (const auto& c : cases) {
    const parsed p = parse(c.args);
    ASSERT_FALSE(p.line.ok()) << testing::PrintToString(c.args);
    // These errors carry no usage fault, only a message naming the option and the value as typed.
    // For example, "1.99" fails because a period needs at least 2 samples.
    EXPECT_EQ(p.line.error().usage, std::nullopt) << testing::PrintToString(c.args);
    EXPECT_EQ(p.line.error().message, c.message);
  }
}

TEST(Options, AfterALongOptionADoubleDashEndsTheOptions) {
  // Once a long option has been read, "--" ends the options, so names starting with a dash become
  // the input and the ka1 file.
  const parsed p = parse({"--auto", "--", "-x.wav", "-y.ka1"});
  ASSERT_TRUE(p.line.ok()) << p.line.error().message;
  EXPECT_STREQ(p->input, "-x.wav");
  EXPECT_EQ(p->ka1_file, "-y.ka1");
  // With `--each`, every argument after the first "--" is an input, including a second "--".
  const parsed each = parse({"--auto", "--each", "--", "-a.wav", "--"});
  ASSERT_TRUE(each.line.ok()) << each.line.error().message;
  ASSERT_EQ(each->each.size(), 2u);
  EXPECT_STREQ(each->each[0], "-a.wav");
  EXPECT_STREQ(each->each[1], "--");
}

TEST(Options, LongOptionsUnknownOnesAreUsageErrorsAsBefore) {
  const std::string usage = "usage: partigen [options] foo.wav [bar.ka1]\npartigen -h for a help screen\n";
  EXPECT_EQ(parse({"--verbose", "in.wav"}).line.error().message, "-verbose\n" + usage + "code 20\n");
  // Before any long option, "--" is just an unknown option and is shown as "-".
  EXPECT_EQ(parse({"--", "in.wav"}).line.error().message, "-\n" + usage + "code 20\n");
  EXPECT_EQ(parse({"-t4", "--", "in.wav"}).line.error().message, "-\n" + usage + "code 20\n");
  EXPECT_EQ(parse({"--auto-x"}).line.error().message, "-auto-x\n" + usage + "code 20\n");
  // The first error met wins: an unknown option before a bad value reports the usage fault, and a
  // bad value before it reports the value's message.
  EXPECT_EQ(parse({"--x", "--period=bad"}).line.error().usage, usage_fault::unknown_option);
  EXPECT_EQ(parse({"--period=bad", "--x"}).line.error().usage, std::nullopt);
}

}  // namespace
