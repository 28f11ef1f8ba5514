#include "output/replacing_file.hpp"

#include "common/buffered_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>

namespace partigen {

namespace {

// A new file beside `path`; its name is written to `name`.
buffered_file create_beside(const std::string& path, std::string& name) {
  const std::filesystem::path target(path);
  std::string hidden = ".";
  hidden += target.filename().string();
  hidden += '.';
  const std::string stem = (target.parent_path() / hidden).string();
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = stem + std::to_string(getpid()) + "-" + std::to_string(attempt);
    // "x": created here or not at all (O_EXCL); "e": closed on exec.
    buffered_file file = open_buffered(name.c_str(), "wbxe");
    if (file) return file;
    if (errno != EEXIST) break;
  }
  return nullptr;
}

// Where the symbolic links from `path` on lead through /proc, as
// /dev/stdout leads to /proc/self/fd/1: such a link stands for an open
// descriptor, whatever file it reaches. Gives that link, or nothing.
std::optional<std::filesystem::path> descriptor_link(const std::string& path) {
  std::filesystem::path at = path;
  for (int hop = 0; hop < 40; ++hop) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(at, error).lexically_normal();
    if (error) return std::nullopt;
    // Links among the folders count too: /dev/fd/1 is /proc/self/fd/1.
    const std::filesystem::path folder = std::filesystem::canonical(absolute.parent_path(), error);
    if (!error) absolute = folder / absolute.filename();
    if (absolute.string().starts_with("/proc/")) return absolute;
    if (!std::filesystem::is_symlink(absolute, error) || error) return std::nullopt;
    const std::filesystem::path target = std::filesystem::read_symlink(absolute, error);
    if (error) return std::nullopt;
    at = target.is_absolute() ? target : absolute.parent_path() / target;
  }
  return std::nullopt;
}

// The number of one of this process's own descriptors that `link` stands
// for, or -1. The folders of `link` are resolved, so /proc/self/fd/N reads
// /proc/PID/fd/N here.
int own_descriptor(const std::filesystem::path& link) {
  const std::string folder = "/proc/" + std::to_string(getpid()) + "/fd/";
  const std::string text = link.string();
  if (!text.starts_with(folder)) return -1;
  const std::string number = text.substr(folder.size());
  if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stoi(number);
}

bool write_through(const std::string& path, const std::optional<std::filesystem::path>& link,
                   const std::function<bool(std::FILE*)>& write) {
  // One of this process's own descriptors, such as standard output, is
  // written where it stands, after what the process has written to it:
  // opening it afresh would start again at the beginning of a file.
  const int own = link ? own_descriptor(*link) : -1;
  const int descriptor = own >= 0 ? fcntl(own, F_DUPFD_CLOEXEC, 0)
                                  : open(path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return false;
  buffered_file file = with_buffer(fdopen(descriptor, "ab"));
  if (!file) {
    close(descriptor);
    return false;
  }
  const bool ok = write(file.get());
  // A full device or a closed pipe often shows only at the last flush.
  return std::fclose(file.release()) == 0 && ok;
}

// The permission bits, owner and group of the file being replaced, given
// to its successor before any byte is written. Setting the owner needs
// privileges the process may lack; the mode is set after it, since a
// change of owner clears the set-user-ID bit.
void take_over_attributes(std::FILE* file, const struct stat& replaced) {
  const int descriptor = fileno(file);
  if (fchown(descriptor, replaced.st_uid, replaced.st_gid) != 0) {
    // Not allowed to give the file away: keep at least the group when the
    // process belongs to it.
    (void)fchown(descriptor, static_cast<uid_t>(-1), replaced.st_gid);
  }
  (void)fchmod(descriptor, replaced.st_mode & 07777);
}

// `replaced`: the regular file at `path`, if there is one.
bool replace(const std::string& path, const struct stat* replaced, const std::function<bool(std::FILE*)>& write,
             off_t size, int& failed_with) {
  std::string temporary;
  buffered_file file = create_beside(path, temporary);
  if (!file) {
    failed_with = errno;
    return false;
  }
  // The temporary file goes whatever ends the write, an exception (no
  // memory) included, unless it has become `path`.
  struct remover {
    const std::string& name;
    bool renamed = false;
    ~remover() {
      if (!renamed) unlink(name.c_str());
    }
  } leftover{temporary};
  if (replaced != nullptr) take_over_attributes(file.get(), *replaced);
  // Space taken before the bytes are written leaves nothing for the file
  // system to allocate when the file is renamed over an older one; ext4
  // would otherwise flush it there, which costs more than writing it. A
  // file system without the call simply allocates later.
  if (size > 0) fallocate(fileno(file.get()), 0, 0, size);
  bool ok = write(file.get());
  int error = ok ? 0 : errno;
  // A full disk often shows only when the buffer is flushed at the close.
  if (std::fclose(file.release()) != 0 && ok) {
    ok = false;
    error = errno;
  }
  leftover.renamed = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
  if (ok && !leftover.renamed) error = errno;
  failed_with = error;
  return leftover.renamed;
}

// How an output is written, from one look at what `path` names.
struct output_target {
  bool through = false;
  std::optional<std::filesystem::path> descriptor;  // the /proc link it leads through
  std::optional<struct stat> regular;                // the regular file it replaces
};

output_target target_of(const std::string& path) {
  output_target target;
  struct stat info {};
  // Nothing yet, or a folder (the rename fails): replaced.
  if (lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return target;
  if (S_ISREG(info.st_mode)) {
    target.regular = info;
    return target;
  }
  target.through = true;
  if (!S_ISLNK(info.st_mode)) return target;  // a device, a FIFO or a socket
  // A link: written through when it leads to one of those, or through
  // /proc to a descriptor; replaced when it leads to a file or nowhere.
  target.descriptor = descriptor_link(path);
  target.through = target.descriptor.has_value() ||
                   (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode));
  return target;
}

}  // namespace

bool written_through(const std::string& path) { return target_of(path).through; }

write_result write_replacing(const std::string& path, const std::function<bool(std::FILE*)>& write, off_t size) {
  const output_target target = target_of(path);
  int error = 0;
  bool ok = false;
  if (target.through) {
    ok = write_through(path, target.descriptor, write);
    error = errno;
  } else {
    ok = replace(path, target.regular ? &*target.regular : nullptr, write, size, error);
  }
  if (ok) return {};
  errno = error;
  return write_failure{"could not write " + path + "\n"};
}

}  // namespace partigen
