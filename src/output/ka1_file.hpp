#pragma once

#include "analysis/spectrum.hpp"
#include "common/result.hpp"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace partigen {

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

// The kind of sound file whose first bytes `head` are ("WAV", "FLAC",
// ...), or nothing when they are none a ka1 file could be mistaken for.
std::optional<std::string_view> sound_file_kind(std::span<const uint8_t> head);

// When `path` is a regular file that begins as a sound file does, the kind
// of it: such a file was named as the ka1 file by mistake, and patching it
// would damage it. Nothing for anything else, a file that cannot be read
// included (opening it for the patch reports that).
std::optional<std::string_view> sound_file_at(const std::string& path);

// Opens the existing file at `path` for reading and writing; it is never
// created. Fails when it cannot be opened or is shorter than a ka1 file.
result<ka1_file> open_ka1_file(const std::string& path);

// Writes the first 64 levels (entry h - 1 is harmonic h) and a fresh
// checksum into the file, and closes it. Only those bytes change.
result<> patch_ka1_file(ka1_file file, std::span<const int> levels);

}  // namespace partigen
