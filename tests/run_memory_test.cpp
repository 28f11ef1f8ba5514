// Memory that runs out anywhere in a run ends that run with status 6 and a
// message, never the program: a batch of two recordings is run again and
// again in this process, with each of its allocations failing in turn.
#include "support/allocation_hooks.hpp"
#include "support/riff_builder.hpp"
#include "cli/driver.hpp"
#include "support/run_program.hpp"
#include "support/tone.hpp"
#include "support/wav_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace partigen;

namespace {

std::vector<uint8_t> recording(double frequency) {
  tone_recipe recipe;
  recipe.frequency = frequency;
  recipe.amplitudes = {1.0, 0.5, 0.25};
  recipe.seconds = 0.2;
  std::vector<int16_t> samples;
  for (const double v : make_tone(recipe)) samples.push_back(static_cast<int16_t>(9000.0 * v));
  return wav_builder::pcm16(samples).bytes();
}

struct captured {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the program in this process with `args`; only the program itself
// runs within `around`, so that the allocations it counts or fails are
// the program's own.
template <class Around>
captured run_batch(const std::vector<std::string>& args, Around around) {
  std::vector<const char*> argv = {"partigen"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  char* out_text = nullptr;
  char* err_text = nullptr;
  std::size_t out_size = 0;
  std::size_t err_size = 0;
  std::FILE* out = open_memstream(&out_text, &out_size);
  std::FILE* err = open_memstream(&err_text, &err_size);
  const run_io io{out, err, "out.wav", nullptr};
  captured result;
  around([&] { result.status = partigen_main(static_cast<int>(argv.size()) - 1, argv.data(), io); });
  std::fclose(out);
  std::fclose(err);
  result.out.assign(out_text, out_size);
  result.err.assign(err_text, err_size);
  std::free(out_text);
  std::free(err_text);
  return result;
}

TEST(RunMemory, AnyAllocationThatFailsEndsOneRunNotTheProgram) {
  temp_dir dir;
  write_file(dir.file("a.wav"), recording(220.0));
  write_file(dir.file("b.wav"), recording(330.0));
  const std::vector<std::string> args = {"--auto", "-t4", "--jobs=1", "--out=" + dir.file("{name}.out.wav"),
                                         "--each", dir.file("a.wav"), dir.file("b.wav")};
  // The second run counts: the first also fills what the program keeps
  // from run to run on a thread (the transform's multipliers).
  run_batch(args, [](auto run) { run(); });
  int64_t count = 0;
  const captured whole = run_batch(args, [&](auto run) { count = allocation_hooks::failing_allocation(0, run); });
  ASSERT_EQ(whole.status, 0) << whole.err;
  ASSERT_GT(count, 10);
  const std::string b_report = whole.out.substr(whole.out.find("file: " + dir.file("b.wav")));
  const int64_t step = std::max<int64_t>(1, count / 400);
  for (int64_t nth = 1; nth <= count; nth += step) {
    const captured failed = run_batch(args, [&](auto run) { allocation_hooks::failing_allocation(nth, run); });
    SCOPED_TRACE("allocation " + std::to_string(nth) + " of " + std::to_string(count));
    if (failed.status == 0) continue;  // caught and recovered where it failed
    EXPECT_EQ(failed.status, 6) << failed.err;
    EXPECT_NE(failed.err.find("memory"), std::string::npos) << failed.err;
    // Where a's run failed, b's still ran in full.
    if (failed.err.find(dir.file("a.wav") + ": ") == 0) {
      EXPECT_NE(failed.out.find(b_report), std::string::npos) << failed.out;
    }
  }
  // No run left a temporary file behind, whatever stopped it.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"a.out.wav", "a.wav", "b.out.wav", "b.wav"}));
}

}  // namespace
