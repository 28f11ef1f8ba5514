#pragma once
// The messages of outputs that could not be written. The classic command
// line keeps its fixed texts; with a long option a message names the file,
// the system's reason and what to do.

#include "output/ka1_file.hpp"

#include <string>

namespace partigen {

// A ka1 file that could not be opened for the patch, or is too short.
std::string ka1_unopened_text(const std::string& path, const ka1_unopened& why, bool detailed);

// A ka1 file that opened but could not be patched; `error` is errno.
std::string ka1_unwritten_text(const std::string& path, int error, bool detailed);

// A ka1 file whose checksum does not match its contents, patched all the same.
std::string ka1_checksum_warning(const std::string& path);

// An output written whole or not at all that could not be written:
// `classic` is the fixed text, `role` what it is ("the resynthesis") and
// `option` the option that names it elsewhere ("--out"); `error` is errno.
std::string unwritten_text(const std::string& classic, const std::string& role, const std::string& path,
                           const char* option, int error, bool detailed);

}  // namespace partigen
