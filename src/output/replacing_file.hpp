#pragma once

#include "common/result.hpp"

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <string>

// Writes a file that replaces `path` only once it is complete: `write` puts
// the bytes into a new, hidden file in the same directory (created with
// the permissions a plain create would give it), which is then renamed
// over `path`. A failed write leaves an earlier file as it was, and a
// symbolic link at `path` is replaced, never written through. `write`
// returns false when a write failed. `size`, when known, is the number of
// bytes `write` will put. Fails with "could not write PATH".
result<> write_replacing(const std::string& path, const std::function<bool(std::FILE*)>& write, off_t size = 0);
