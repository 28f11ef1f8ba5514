#include "cli/options.hpp"

#include <gtest/gtest.h>

#include <optional>

#include <string>
#include <vector>

using namespace partigen;

namespace {

// The arguments outlive the parsed line, which points into them.
struct parsed {
  std::vector<std::string> args;
  result<command_line> line;
  const command_line& operator*() const { return *line; }
  const command_line* operator->() const { return &*line; }
};

parsed parse(std::vector<std::string> args) {
  args.insert(args.begin(), "partigen");
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  result<command_line> line = parse_command_line(static_cast<int>(argv.size()), argv.data());
  return {std::move(args), std::move(line)};
}

// The position of the input among the arguments, counting the program name
// as 0; the argument count when none is left.
std::ptrdiff_t input_index(const parsed& p) {
  for (std::size_t i = 0; i < p.args.size(); ++i) {
    if (p->input == p.args[i].c_str()) return static_cast<std::ptrdiff_t>(i);
  }
  return static_cast<std::ptrdiff_t>(p.args.size());
}

TEST(ParseNumber, ConvertsLikeAtoiButSaturates) {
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
  for (const auto& c : cases) EXPECT_EQ(parse_number(c.text), c.value) << '"' << c.text << '"';
}

TEST(Options, DefaultsHoldWithoutOptions) {
  const parsed p = parse({"in.wav"});
  ASSERT_TRUE(p.line.ok());
  EXPECT_EQ(p->shown, screen::none);
  EXPECT_EQ(input_index(p), 1);
  EXPECT_EQ(p->ka1_file, "");
  EXPECT_EQ(p->options.verbose, false);
  EXPECT_EQ(p->options.begin, 0);
  EXPECT_EQ(p->options.end, 0);
  EXPECT_EQ(p->options.length, 0);
  EXPECT_EQ(p->options.quant, 1);
  EXPECT_EQ(p->options.trunc, 64);
}

TEST(Options, SetsEachValueField) {
  const parsed p = parse({"-b10", "-e20", "-q3", "-t16", "-l5", "-verbose", "in.wav", "x.ka1", "more"});
  ASSERT_TRUE(p.line.ok());
  EXPECT_EQ(input_index(p), 7);
  EXPECT_EQ(p->ka1_file, "x.ka1");
  EXPECT_EQ(p->options.begin, 10);
  EXPECT_EQ(p->options.end, 20);
  EXPECT_EQ(p->options.quant, 3);
  EXPECT_EQ(p->options.trunc, 16);
  EXPECT_EQ(p->options.length, 5);
  EXPECT_EQ(p->options.verbose, true);
}

TEST(Options, LaterValueOverwritesEarlier) {
  EXPECT_EQ(parse({"-b10", "-b20", "in.wav"})->options.begin, 20);
}

TEST(Options, OnlyTheFirstLetterCounts) {
  const parsed p = parse({"-vq", "in.wav"});
  EXPECT_EQ(p->options.verbose, true);
  EXPECT_EQ(p->options.quant, 1);
  EXPECT_EQ(parse({"-help"})->shown, screen::short_help);
  EXPECT_EQ(parse({"--help", "-x"})->shown, screen::full_help);
  EXPECT_EQ(parse({"-v", "--version"})->shown, screen::version);
  EXPECT_EQ(parse({"-tall", "in.wav"})->options.trunc, 0);
}

TEST(Options, StopsAtTheFirstNonOption) {
  const parsed p = parse({"in.wav", "-v"});
  EXPECT_EQ(input_index(p), 1);
  EXPECT_EQ(p->ka1_file, "-v");
  EXPECT_EQ(p->options.verbose, false);
  EXPECT_EQ(parse({"-v"})->input, nullptr);
  EXPECT_EQ(parse({"in.wav", ""})->ka1_file, "");
}

TEST(Options, FirstErrorEndsParsing) {
  const struct {
    std::vector<std::string> args;
    std::optional<fault> error;  // none: the help screen
  } cases[] = {
      {{"-"}, fault::short_argument},
      {{""}, fault::short_argument},
      {{"a"}, fault::short_argument},
      {{"-b"}, fault::missing_begin},
      {{"-b", "100"}, fault::missing_begin},
      {{"-e"}, fault::missing_end},
      {{"-q"}, fault::missing_quant},
      {{"-t"}, fault::missing_trunc},
      {{"-l"}, fault::missing_length},
      {{"-x5"}, fault::unknown_option},
      {{"-x", "-h"}, fault::unknown_option},
      {{"-h", "-x"}, std::nullopt},
      {{"-b", "-h"}, fault::missing_begin},
      {{"-v", "-h", "in.wav"}, std::nullopt},
  };
  for (const auto& c : cases) {
    const parsed p = parse(c.args);
    if (c.error) {
      ASSERT_FALSE(p.line.ok()) << testing::PrintToString(c.args);
      EXPECT_EQ(p.line.error().kind, *c.error) << testing::PrintToString(c.args);
    } else {
      ASSERT_TRUE(p.line.ok()) << testing::PrintToString(c.args);
      EXPECT_EQ(p->shown, screen::short_help) << testing::PrintToString(c.args);
    }
  }
  EXPECT_EQ(parse_command_line(1, nullptr).error().kind, fault::no_argument);
}

TEST(Options, UsageErrorsCarryTheirWholeText) {
  const std::string usage = "usage: partigen [options] foo.wav [bar.ka1]\npartigen -h for a help screen\n";
  EXPECT_EQ(parse({"-b"}).line.error().message, usage + "code 4\n");
  EXPECT_EQ(parse({"-V"}).line.error().message, "V\n" + usage + "code 20\n");
  EXPECT_EQ(parse({"--v"}).line.error().message, "-v\n" + usage + "code 20\n");
  const std::string long_text(300, 'z');
  EXPECT_EQ(parse({"-" + long_text}).line.error().message, long_text + "\n" + usage + "code 20\n");
}

TEST(LongOptions, SetTheirFields) {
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
  EXPECT_TRUE(parse({"--auto", "in.wav"})->options.general_reader());
  EXPECT_EQ(parse({"--frequency=1e3", "in.wav"})->options.frequency, 1000.0);
  EXPECT_EQ(parse({"--auto", "--auto", "in.wav"})->options.period_from, period_source::search);
  EXPECT_FALSE(parse({"-v", "in.wav"})->options.general_reader());
}

TEST(LongOptions, BadValuesNameTheOptionAndTheValue) {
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
    EXPECT_EQ(p.line.error().kind, fault::bad_option_value) << testing::PrintToString(c.args);
    EXPECT_EQ(p.line.error().message, c.message);
  }
}

TEST(LongOptions, UnknownOnesAreUsageErrorsAsBefore) {
  const std::string usage = "usage: partigen [options] foo.wav [bar.ka1]\npartigen -h for a help screen\n";
  EXPECT_EQ(parse({"--verbose", "in.wav"}).line.error().message, "-verbose\n" + usage + "code 20\n");
  EXPECT_EQ(parse({"--", "in.wav"}).line.error().message, "-\n" + usage + "code 20\n");
  EXPECT_EQ(parse({"--auto-x"}).line.error().message, "-auto-x\n" + usage + "code 20\n");
  EXPECT_EQ(parse({"--x", "--period=bad"}).line.error().kind, fault::unknown_option);
  EXPECT_EQ(parse({"--period=bad", "--x"}).line.error().kind, fault::bad_option_value);
}

}  // namespace
