#include "output/replacing_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>

namespace {

// Closes the file, then frees the buffer it was given.
struct file_closer {
  std::unique_ptr<char[]> buffer;
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using open_file = std::unique_ptr<std::FILE, file_closer>;

// A new file beside `path`; its name is written to `name`.
open_file create_beside(const std::string& path, std::string& name) {
  const std::filesystem::path target(path);
  std::string hidden = ".";
  hidden += target.filename().string();
  hidden += '.';
  const std::string stem = (target.parent_path() / hidden).string();
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = stem + std::to_string(getpid()) + "-" + std::to_string(attempt);
    // "x": created here or not at all (O_EXCL); "e": closed on exec.
    open_file file(std::fopen(name.c_str(), "wbxe"));
    if (file) {
      // The whole file in one write for the sizes this program usually makes.
      constexpr std::size_t buffer_size = 1 << 16;
      file.get_deleter().buffer = std::make_unique_for_overwrite<char[]>(buffer_size);
      std::setvbuf(file.get(), file.get_deleter().buffer.get(), _IOFBF, buffer_size);
      return file;
    }
    if (errno != EEXIST) break;
  }
  return nullptr;
}

}  // namespace

result<> write_replacing(const std::string& path, const std::function<bool(std::FILE*)>& write, off_t size) {
  std::string temporary;
  open_file file = create_beside(path, temporary);
  bool ok = file != nullptr;
  // Space taken before the bytes are written leaves nothing for the file
  // system to allocate when the file is renamed over an older one; ext4
  // would otherwise flush it there, which costs more than writing it. A
  // file system without the call simply allocates later.
  if (ok && size > 0) fallocate(fileno(file.get()), 0, 0, size);
  if (ok) {
    ok = write(file.get());
    // A full disk often shows only when the buffer is flushed at the close.
    ok = std::fclose(file.release()) == 0 && ok;
    ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) unlink(temporary.c_str());
  }
  if (ok) return {};
  return failure{fault::output_failed, "could not write " + path + "\n"};
}
