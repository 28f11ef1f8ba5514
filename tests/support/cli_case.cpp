/*
 * Helpers for command-line tests: expect_cli writes a case's files into a directory, runs the
 * program there and checks status and both streams, while table_of builds an expected harmonic
 * table and table_levels reads levels back from output.
 */
#include "support/cli_case.hpp"

#include "support/wav_builder.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

using namespace partigen;

program_result expect_cli(const cli_case& c, const temp_dir& dir) {
  for (const auto& [name, bytes] : c.files) write_file(dir.file(name), bytes);
  const program_result result = run_partigen(c.args, dir.path());
  EXPECT_EQ(result.status, c.status) << c.name;
  EXPECT_EQ(result.out, c.out) << c.name;
  EXPECT_EQ(result.err, c.err) << c.name;
  return result;
}

void expect_cli(const std::vector<cli_case>& cases) {
  for (const cli_case& c : cases) {
    temp_dir dir;
    expect_cli(c, dir);
  }
}

std::string usage_error(int code) {
  return "usage: partigen [options] foo.wav [bar.ka1]\npartigen -h for a help screen\ncode " + std::to_string(code) +
         "\n";
}

std::string table_of(const std::vector<int>& levels) {
  std::string table = "harmonics:\n";
  char entry[16];
  for (std::size_t i = 0; i < levels.size(); ++i) {
    // Each entry takes nine characters, with a newline after each eighth and one closing a
    // part-filled last line; no levels give the header alone.
    std::snprintf(entry, sizeof entry, "%5zu:%3d", i + 1, levels[i]);
    table += entry;
    if ((i + 1) % 8 == 0) table += '\n';
  }
  if (levels.size() % 8 != 0) table += '\n';
  return table;
}

std::vector<int> table_levels(const std::string& out) {
  std::vector<int> levels;
  const std::size_t start = out.find("harmonics:\n");
  if (start == std::string::npos) return levels;
  // Skips the 11 characters of the header; reading stops at the first text that is not number,
  // colon, level.
  std::istringstream table(out.substr(start + 11));
  int h = 0;
  int level = 0;
  char colon = 0;
  while (table >> h >> colon >> level) {
    EXPECT_EQ(h, static_cast<int>(levels.size()) + 1);
    levels.push_back(level);
  }
  return levels;
}
