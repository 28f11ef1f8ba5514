#pragma once

#include "analysis/spectrum.hpp"
#include "common/result.hpp"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// A ka1 file open for patching in place.
class ka1_file {
 public:
  explicit ka1_file(std::FILE* file) : file_(file) {}
  std::FILE* get() const { return file_.get(); }
  std::FILE* release() { return file_.release(); }

 private:
  struct closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, closer> file_;
};

// Opens the existing file at `path` for reading and writing; it is never
// created. Fails when it cannot be opened or is shorter than a ka1 file.
result<ka1_file> open_ka1_file(const std::string& path);

// Writes the levels of harmonics 1..min(trunc, 64) and a fresh checksum
// into the file, and closes it. Only those bytes change.
result<> patch_ka1_file(ka1_file file, const spectrum& s, int32_t trunc);
