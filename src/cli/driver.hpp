#pragma once

#include <cstdio>
#include <string>

namespace partigen {

struct run_summary;

// Where a run writes its text and its resynthesis, and the record of what
// it did when one is kept.
struct run_io {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  std::string wave_path = "out.wav";  // unless --out names another
  run_summary* summary = nullptr;
};

// The whole program: parses the command line, runs the stages in order,
// prints every message and returns the exit status. Never exits, so tests
// can run it in-process.
int partigen_main(int argc, const char* const* argv, const run_io& io = {});

}  // namespace partigen
