/*
 * Makes a patched copy of a ka1 file and leaves the source untouched: read_ka1_source loads the
 * whole source into memory within size bounds, and write_ka1_copy patches the checksum byte and
 * level slots in a copy of those bytes and hands the result to write_replacing.
 */
#include "output/ka1_copy.hpp"

#include "output/ka1_patch.hpp"
#include "output/replacing_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

namespace partigen {

result<std::vector<uint8_t>, ka1_unopened> read_ka1_source(const std::string& path) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return ka1_unopened{errno, 0};
  // Read up to one byte past the largest copied, so that a larger file is
  // told from one of exactly that size.
  std::vector<uint8_t> bytes(static_cast<std::size_t>(largest_ka1_copied) + 1);
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
  if (std::ferror(file.get()) != 0) return ka1_unopened{EIO, 0};
  // Reading more than 1 << 20 bytes means the file exceeds the limit.
  if (got > static_cast<std::size_t>(largest_ka1_copied)) return ka1_unopened{EFBIG, 0};
  // A short file is reported with error 0 and the count read.
  if (static_cast<long>(got) < ka1::minimum_size) return ka1_unopened{0, static_cast<long>(got)};
  bytes.resize(got);
  return bytes;
}

write_result write_ka1_copy(std::span<const uint8_t> source, std::span<const int> levels, const std::string& path) {
  if (static_cast<long>(source.size()) < ka1::minimum_size) return write_failure{"could not write ka1 file\n"};
  std::vector<uint8_t> copy(source.begin(), source.end());
  ka1_region region{};
  const auto at = static_cast<std::size_t>(ka1::checksum_offset);
  // The 806-byte region runs from offset 254 to 1059, which lies inside any copy that passed the
  // size check above.
  std::copy_n(copy.begin() + static_cast<std::ptrdiff_t>(at), region.size(), region.begin());
  const ka1_region patched = patch_ka1_region(region, levels);
  std::copy(patched.begin(), patched.end(), copy.begin() + static_cast<std::ptrdiff_t>(at));
  return write_replacing(
      path, [&](std::FILE* file) { return std::fwrite(copy.data(), 1, copy.size(), file) == copy.size(); },
      static_cast<off_t>(copy.size()));
}

}  // namespace partigen
