#pragma once
// A C stream with a 64 KB buffer of its own: a file of a few thousand
// samples is read or written in one call instead of one per 4 KB.

#include <cstdio>
#include <memory>

namespace partigen {

// Closes the file, then frees the buffer it was given, if any.
struct file_closer {
  std::unique_ptr<char[]> buffer;
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using buffered_file = std::unique_ptr<std::FILE, file_closer>;

// Takes `file` (nothing when it is null) and gives it the buffer. Without
// memory for the buffer the file keeps the C library's own: that is only
// slower, and a file just created must not be left behind by an exception.
buffered_file with_buffer(std::FILE* file);

// std::fopen(name, mode), with the buffer.
inline buffered_file open_buffered(const char* name, const char* mode) { return with_buffer(std::fopen(name, mode)); }

}  // namespace partigen
