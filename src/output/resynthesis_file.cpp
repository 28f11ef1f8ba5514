#include "output/resynthesis_file.hpp"

#include "output/resynthesis.hpp"
#include "wav/wav_header.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

struct file_closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using open_file = std::unique_ptr<std::FILE, file_closer>;

// A new, hidden file beside `path`, created with the permissions a plain
// create would give it (the umask applies); its name is written to `name`.
open_file create_beside(const std::string& path, std::string& name) {
  const std::filesystem::path target(path);
  std::string hidden = ".";
  hidden += target.filename().string();
  hidden += '.';
  const std::string stem = (target.parent_path() / hidden).string();
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = stem + std::to_string(getpid()) + "-" + std::to_string(attempt);
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      open_file file(fdopen(fd, "wb"));
      if (!file) {
        close(fd);
        unlink(name.c_str());
      }
      return file;
    }
    if (errno != EEXIST) break;
  }
  return nullptr;
}

bool write_samples(std::FILE* file, const spectrum& s, int32_t trunc, const resynthesis_layout& layout) {
  const int32_t count = layout.count;
  const uint32_t data_bytes = 2 * static_cast<uint32_t>(count);
  const auto header = encode_wav_header(data_bytes, layout.sample_rate);
  if (std::fwrite(header.data(), 1, header.size(), file) != header.size()) return false;
  const double total = resynthesis_total(s, trunc);
  const instruction_set set = best_instruction_set();
  // One block at a time: memory stays the same whatever the count.
  int16_t samples[resynthesis_block_length];
  uint8_t bytes[2 * resynthesis_block_length];
  for (int32_t first = 0; first < count; first += resynthesis_block_length) {
    const int32_t length = count - first < resynthesis_block_length ? count - first : resynthesis_block_length;
    resynthesis_block(set, s, trunc, total, first, length, count, samples, layout.periods);
    for (int32_t i = 0; i < length; ++i) {
      const auto sample = static_cast<uint16_t>(samples[i]);
      bytes[2 * i] = static_cast<uint8_t>(sample);
      bytes[2 * i + 1] = static_cast<uint8_t>(sample >> 8);
    }
    const auto size = 2 * static_cast<std::size_t>(length);
    if (std::fwrite(bytes, 1, size, file) != size) return false;
  }
  return true;
}

}  // namespace

result<> write_resynthesis(const spectrum& s, int32_t trunc, const resynthesis_layout& layout, const std::string& path) {
  std::string temporary;
  open_file file = create_beside(path, temporary);
  bool ok = file != nullptr;
  if (ok) {
    ok = write_samples(file.get(), s, trunc, layout);
    // A full disk often shows only when the buffer is flushed at the close.
    ok = std::fclose(file.release()) == 0 && ok;
    ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) unlink(temporary.c_str());
  }
  if (ok) return {};
  return failure{fault::output_failed, "could not write " + path + "\n"};
}
