#pragma once

#include "analysis/spectrum.hpp"
#include "common/result.hpp"
#include "output/write_failure.hpp"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>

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

// What the file at `path` is when it is recognisably not a ka1 file ("a
// WAV file", "a PNG image", "text"): a sound file, an image, a document,
// an archive or a program by its magic number, or text by its first 1060
// bytes. Such a file was named as the ka1 file by mistake, and patching it
// would damage it. Nothing for anything else, a file that cannot be read
// included (opening it for the patch reports that), and only a regular
// file is read: reading a FIFO would take its bytes away.
std::optional<std::string> foreign_file_at(const std::string& path);

// Why a ka1 file could not be opened for the patch.
struct ka1_unopened {
  int error_number = 0;  // errno of the failed open, or 0 when it opened
  long size = 0;         // when it opened: its size, under ka1::minimum_size
};

// Opens the existing file at `path` for reading and writing; it is never
// created. Fails when it cannot be opened or is shorter than a ka1 file.
result<ka1_file, ka1_unopened> open_ka1_file(const std::string& path);

// Whether the checksum byte of the open ka1 file matches the block it
// covers; a file that does not match may be damaged, or no ka1 file.
bool ka1_checksum_matches(const ka1_file& file);

// Writes the first 64 levels (entry h - 1 is harmonic h) and a fresh
// checksum into the file, and closes it. Only those bytes change.
write_result patch_ka1_file(ka1_file file, std::span<const int> levels);

}  // namespace partigen
