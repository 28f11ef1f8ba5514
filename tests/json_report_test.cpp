// The JSON report reads back with a strict JSON reader whatever bytes the
// file names in it hold.
#include "output/run_summary.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using namespace partigen;

namespace {

const std::string replacement = "\xEF\xBF\xBD";  // U+FFFD

// The name goes into the input, the file list and the message, so each of the three fields is
// checked for the same replacement.
run_summary failed_run(const std::string& name) {
  run_summary summary;
  summary.input = name;
  summary.status = 2;
  summary.files = {name + ".out.wav"};
  summary.messages = {"cannot open " + name};
  return summary;
}

// The cases expect one replacement for a lone byte or for a whole cut-short sequence, but one for
// each byte of an overlong form, a surrogate or a code point above U+10FFFF.
TEST(JsonReport, JsonLineOfAnyFileNameReadsBack) {
  const std::string r = replacement;
  const struct {
    const char* what;
    std::string name;
    std::string shown;
    const char* bytes;  // input_bytes; nullptr: well-formed, none given
  } cases[] = {
      {"a lone 0xFF", "a\xFF.wav", "a" + r + ".wav", "61ff2e776176"},
      {"a lone continuation byte", "\x80x.wav", r + "x.wav", "80782e776176"},
      {"a sequence cut short", "b\xE2\x82.wav", "b" + r + ".wav", "62e2822e776176"},
      {"a sequence cut short by the end", "c\xF0\x9F\x98", "c" + r, "63f09f98"},
      {"an overlong slash", "d\xC0\xAF.wav", "d" + r + r + ".wav", "64c0af2e776176"},
      {"an overlong three-byte form", "e\xE0\x80\xAF", "e" + r + r + r, "65e080af"},
      {"a surrogate", "f\xED\xA0\x80", "f" + r + r + r, "66eda080"},
      {"above U+10FFFF", "g\xF4\x90\x80\x80", "g" + r + r + r + r, "67f4908080"},
      {"well-formed, not ASCII", "ch\xC5\x93ur \xE9\x9F\xB3 \xF0\x9F\x8E\xB5.wav",
       "ch\xC5\x93ur \xE9\x9F\xB3 \xF0\x9F\x8E\xB5.wav", nullptr},
      {"U+FFFD itself", "h" + r + ".wav", "h" + r + ".wav", nullptr},
      {"plain", "in.wav", "in.wav", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string line;
    // json_line must not throw on ill-formed bytes; the assertion stops the case before parse runs
    // on an unset line.
    ASSERT_NO_THROW(line = json_line(failed_run(c.name)));
    ASSERT_FALSE(line.empty());
    // The only newline must be the final character, so the report is exactly one line.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line";
    nlohmann::ordered_json report;
    // A strict parse fails on any invalid UTF-8 left in the line.
    ASSERT_NO_THROW(report = nlohmann::ordered_json::parse(line));
    EXPECT_EQ(report.at("input"), c.shown);
    EXPECT_EQ(report.at("files"), nlohmann::ordered_json::array({c.shown + ".out.wav"}));
    EXPECT_EQ(report.at("messages"), nlohmann::ordered_json::array({"cannot open " + c.shown}));
    EXPECT_EQ(report.at("status"), 2);
    // input_bytes right after input, and only for a name that is not UTF-8.
    std::vector<std::string> keys;
    // ordered_json keeps keys in the order the line writes them, which the position checks below
    // rely on.
    for (const auto& item : report.items()) keys.push_back(item.key());
    ASSERT_GE(keys.size(), 3u);
    EXPECT_EQ(keys[0], "input");
    if (c.bytes != nullptr) {
      EXPECT_EQ(keys[1], "input_bytes");
      // Raw bytes are reported only for a name that is not well-formed, and they follow input
      // directly.
      EXPECT_EQ(report.at("input_bytes"), c.bytes);
    } else {
      // A well-formed name, U+FFFD itself included, gets no input_bytes, and status follows input.
      EXPECT_FALSE(report.contains("input_bytes"));
      EXPECT_EQ(keys[1], "status");
    }
  }
}

}  // namespace
