/*
 * Runs the command-line program with bad, unknown or help options and checks each exit status,
 * standard output and standard error against the expected text. Each case in expect_cli lists a
 * name, the arguments, the expected status, standard output and standard error. Short-option help
 * and usage errors go to standard error, while --help and --version go to standard output with
 * status 0.
 */
#include "support/cli_case.hpp"

#include <gtest/gtest.h>

using namespace partigen;

namespace {

// The short help that -h or -help prints to standard error with status 1, even after other
// options.
const std::string help_screen =
    "partigen version 0.1\n"
    "usage: partigen [options] foo.wav [bar.ka1]\n"
    "-h:  print this help\n"
    "-bN: sample point to begin with (default 0)\n"
    "-eN: sample point to end with (default begin+100)\n"
    "-tN: truncate at N harmonics (default 64)\n"
    "-v:  be verbose (print harmonics and all sample data)\n";

TEST(CliUsage, UsageErrorsHelpAndMissingInput) {
  // A 300-character unknown option must be echoed whole, without its leading dash, before the
  // usage text.
  const std::string long_option(300, 'y');
  // The first offending argument decides: "-x -h" fails with 20, while "-h -x" shows help.
  expect_cli({
      {"no argument", {}, {}, 1, "", usage_error(1)},
      {"help", {}, {"-h"}, 1, "", help_screen},
      {"help after options", {}, {"-v", "-b5", "-help", "in.wav"}, 1, "", help_screen},
      {"help before an unknown option", {}, {"-h", "-x"}, 1, "", help_screen},
      {"unknown option", {}, {"-x5", "in.wav"}, 20, "", "x5\n" + usage_error(20)},
      {"unknown before help", {}, {"-x", "-h"}, 20, "", "x\n" + usage_error(20)},
      {"capital V", {}, {"-V"}, 20, "", "V\n" + usage_error(20)},
      {"double dash", {}, {"--v"}, 20, "", "-v\n" + usage_error(20)},
      {"long unknown option", {}, {"-" + long_option}, 20, "", long_option + "\n" + usage_error(20)},
      {"lone dash", {}, {"-"}, 2, "", usage_error(2)},
      {"empty argument", {}, {""}, 2, "", usage_error(2)},
      {"one-character input name", {}, {"a"}, 2, "", usage_error(2)},
      {"-b without value", {}, {"-b"}, 4, "", usage_error(4)},
      {"detached value", {}, {"-b", "100", "in.wav"}, 4, "", usage_error(4)},
      {"-b before help", {}, {"-b", "-h"}, 4, "", usage_error(4)},
      {"-e without value", {}, {"-e"}, 5, "", usage_error(5)},
      {"-q without value", {}, {"-q"}, 6, "", usage_error(6)},
      {"-t without value", {}, {"-t"}, 7, "", usage_error(7)},
      {"-l without value", {}, {"-l"}, 8, "", usage_error(8)},
      {"options use up every argument", {}, {"-v"}, 2, "", "could not open input file\n"},
      {"missing input", {}, {"-v", "none.wav", "x.ka1"}, 2, "", "could not open input file\n"},
      {"input is a directory's missing file", {}, {"no/such.wav"}, 2, "", "could not open input file\n"},
      {"input is a directory", {}, {".."}, 2, "", "could not open input file\n"},
  });
}

// --help wins over an earlier -v and a later unknown -x.
TEST(CliUsage, LongHelpAndVersionGoToStandardOutputWithStatus0) {
  temp_dir dir;
  const program_result help = run_partigen({"-v", "--help", "-x"}, dir.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  // rfind at position 0 tests for a prefix: the output must start with the version and usage
  // lines, the text before "-h:".
  EXPECT_EQ(help.out.rfind(help_screen.substr(0, help_screen.find("-h:")), 0), 0u) << help.out;
  for (const char* option : {"-b", "-e", "-l", "-q", "-t", "-v", "-h", "--auto", "--period=", "--frequency=",
                             "--any-wav", "--channel=", "--json", "--out=", "--plot=", "--each", "--jobs=", "--help", "--version"}) {
    // Each option must appear indented by two spaces, as an entry of the long help.
    EXPECT_NE(help.out.find(std::string("  ") + option), std::string::npos) << option;
  }
  // --help takes no value, so "--help=all" is an unknown option and is echoed with one dash
  // removed.
  expect_cli({{"version", {}, {"--version"}, 0, "partigen version 0.1\n", ""},
              {"a value on --help", {}, {"--help=all"}, 20, "", "-help=all\n" + usage_error(20)}});
}

}  // namespace
