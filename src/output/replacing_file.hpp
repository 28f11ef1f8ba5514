#pragma once

#include "output/write_failure.hpp"

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <string>

namespace partigen {

// Writes an output file without ever leaving it half written or
// destroying what `path` names:
//  - A regular file, or a path where nothing is yet, is replaced only once
//    the new file is complete: `write` puts the bytes into a new, hidden
//    file in the same directory, which is then renamed over `path`. A
//    failed write leaves an earlier file as it was. A replaced file keeps
//    its permission bits, and its owner and group where the process may
//    set them; a new one gets those a plain create would give it. A
//    symbolic link at `path` is replaced, never written through.
//  - Anything else (a character device, a FIFO, a socket, or a link to a
//    descriptor such as /dev/stdout) is opened and written through, as
//    every Unix tool does; renaming over it would destroy the node. A
//    descriptor link to a regular file is appended to, so that nothing
//    already in it is lost.
// `write` returns false when a write failed. `size`, when known, is the
// number of bytes `write` will put. Fails with "could not write PATH", with
// errno saying why (0 when `write` failed and left no reason).
write_result write_replacing(const std::string& path, const std::function<bool(std::FILE*)>& write, off_t size = 0);

// Whether `path` names something that write_replacing writes through
// rather than replaces.
bool written_through(const std::string& path);

}  // namespace partigen
