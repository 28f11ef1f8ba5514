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

}  // namespace partigen
