/*
 * Gives a freshly opened C stream a 64 KB buffer held in its deleter, so the buffer is freed only
 * together with the stream.
 */
#include "common/buffered_file.hpp"

#include <new>

namespace partigen {

buffered_file with_buffer(std::FILE* opened) {
  buffered_file file(opened);
  if (!file) return file;
  constexpr std::size_t buffer_size = 1 << 16;
  file.get_deleter().buffer.reset(new (std::nothrow) char[buffer_size]);
  if (file.get_deleter().buffer) std::setvbuf(file.get(), file.get_deleter().buffer.get(), _IOFBF, buffer_size);
  return file;
}

}  // namespace partigen
