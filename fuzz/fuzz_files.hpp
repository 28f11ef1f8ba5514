#pragma once

// The files of a whole-run fuzz target: a temporary directory of its own
// with the input, out.wav and a ka1 file in it, and whole-file reads and
// writes that abort on failure.
#include "fuzz_check.hpp"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

using namespace partigen;

struct work_dir {
  std::filesystem::path path;
  std::string input, wave, ka1;
  std::FILE* sink = nullptr;

  work_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "partigen-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
    input = (path / "in.wav").string();
    wave = (path / "out.wav").string();
    ka1 = (path / "voice.ka1").string();
    sink = std::fopen("/dev/null", "w");
  }
  ~work_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

inline work_dir& dir() {
  static work_dir d;
  return d;
}

inline void write_bytes(const std::string& path, std::span<const uint8_t> bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(file != nullptr);
  FUZZ_CHECK(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
  FUZZ_CHECK(std::fclose(file) == 0);
}

// The file's bytes, or nothing when it does not exist.
inline std::optional<std::vector<uint8_t>> read_bytes(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  std::vector<uint8_t> bytes;
  uint8_t buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  std::fclose(file);
  return bytes;
}
