/*
 * Builds the messages for ka1 files that could not be opened or written, and for other outputs
 * that could not be written. Each has a short fixed text, and when detailed is true, a longer one
 * that names the path, the system's reason and what to do next.
 */
#include "cli/output_messages.hpp"

#include "output/ka1_patch.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace partigen {

namespace {

std::string reason(int error) {
  // --each writes side by side: strerror's buffer is shared.
  char buffer[256];
  // This is the GNU strerror_r, which returns a char*; that may point into buffer or at a fixed
  // string, and it is copied into the std::string before buffer goes away.
  return strerror_r(error, buffer, sizeof buffer);
}

// The blank ka1 file to copy: the one installed beside this program, or
// the one of its source when it runs from where it was built.
std::string blank_ka1() {
  std::error_code error;
  // On Linux this link gives the program's own path; if it cannot be read, the source tree's file
  // is named instead.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    // Two levels up from the program's folder, so /usr/local/bin/partigen leads to
    // /usr/local/share/partigen/blank.ka1.
    const std::filesystem::path installed = program.parent_path().parent_path() / "share/partigen/blank.ka1";
    if (std::filesystem::is_regular_file(installed, error)) return installed.string();
  }
  // A relative path, found only when the program runs with the source tree's top as its working
  // folder.
  return "examples/blank.ka1";
}

}  // namespace

std::string ka1_unopened_text(const std::string& path, const ka1_unopened& why, bool detailed) {
  // Error number 0 means the file opened but was shorter than a ka1 file.
  if (why.error_number == 0) {
    if (!detailed) return "ka1 file too short, not patched\n";
    return "the ka1 file " + path + " holds " + std::to_string(why.size) + " bytes, fewer than the " +
           std::to_string(ka1::minimum_size) + " of a ka1 file: not patched\n";
  }
  if (!detailed) return "could not open ka1 file\n";
  std::string text = "could not open the ka1 file " + path + ": " + reason(why.error_number);
  if (why.error_number == ENOENT) {
    // A ka1 file is only ever patched, so a missing one gets a ready cp command naming the blank
    // file and the wanted path.
    text += "; a ka1 file is patched, never created: copy one first, as in cp " + blank_ka1() + " " + path;
  } else if (why.error_number == EACCES || why.error_number == EROFS || why.error_number == EPERM) {
    text += "; it is patched in place, so it must be writable";
  } else if (why.error_number == EISDIR) {
    text += "; name a ka1 file, not a folder";
  }
  return text + "\n";
}

std::string ka1_unwritten_text(const std::string& path, int error, bool detailed) {
  if (!detailed) return "could not write ka1 file\n";
  return "could not write the ka1 file " + path + (error != 0 ? ": " + reason(error) : std::string()) + "\n";
}

std::string ka1_checksum_warning(const std::string& path) {
  return "warning: the checksum of the ka1 file " + path +
         " does not match its contents: it may be damaged, or not a ka1 file; patched all the same\n";
}

std::string unwritten_text(const std::string& classic, const std::string& role, const std::string& path,
                           const char* option, int error, bool detailed) {
  // Without detailed, the caller's classic text comes back unchanged.
  if (!detailed) return classic;
  return "could not write " + role + " " + path + (error != 0 ? ": " + reason(error) : std::string()) + "; " +
         option + "=FILE writes it elsewhere\n";
}

}  // namespace partigen
