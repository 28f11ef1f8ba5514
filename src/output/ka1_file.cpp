/*
 * Patches a ka1 file in place. open_ka1_file opens an existing file for reading and writing and
 * rejects one under 1060 bytes. ka1_checksum_matches and patch_ka1_file both read the checksum
 * byte and block at offset 254, and patch_ka1_file writes back only the level slots and the
 * checksum before closing. foreign_file_at works apart from these, sniffing a file's first 1060
 * bytes to recognise one that is not a ka1 file.
 */
#include "output/ka1_file.hpp"

#include "output/ka1_patch.hpp"
#include "wav/file_kind.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace partigen {

namespace {

bool read_region(std::FILE* file, ka1_region& region) {
  return std::fseek(file, ka1::checksum_offset, SEEK_SET) == 0 &&
         std::fread(region.data(), 1, region.size(), file) == region.size();
}

bool write_at(std::FILE* file, long offset, const uint8_t* bytes, std::size_t size) {
  return std::fseek(file, offset, SEEK_SET) == 0 && std::fwrite(bytes, 1, size, file) == size;
}

}  // namespace

std::optional<std::string> foreign_file_at(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  std::array<uint8_t, static_cast<std::size_t>(ka1::minimum_size)> head{};
  // A shorter file yields fewer bytes, and only those are inspected.
  const std::size_t got = std::fread(head.data(), 1, head.size(), file);
  std::fclose(file);
  const std::span<const uint8_t> read(head.data(), got);
  if (const std::optional<file_kind> kind = file_kind_of(read)) return std::string(kind->what);
  if (is_text(read)) return "text";
  return std::nullopt;
}

result<ka1_file, ka1_unopened> open_ka1_file(const std::string& path) {
  ka1_file file(std::fopen(path.c_str(), "r+b"));
  if (file.get() == nullptr) return ka1_unopened{errno, 0};
  long size = -1;
  if (std::fseek(file.get(), 0, SEEK_END) == 0) size = std::ftell(file.get());
  // When seeking to the end or ftell fails, size stays -1 and is reported as 0.
  if (size < ka1::minimum_size) return ka1_unopened{0, std::max(size, 0L)};
  return file;
}

bool ka1_checksum_matches(const ka1_file& file) {
  ka1_region region{};
  if (!read_region(file.get(), region)) return false;
  return region[0] == ka1_checksum(std::span<const uint8_t, ka1::block_size>(region.data() + 1, ka1::block_size));
}

write_result patch_ka1_file(ka1_file file, std::span<const int> levels) {
  ka1_region region{};
  bool ok = read_region(file.get(), region);
  if (ok) {
    const ka1_region patched = patch_ka1_region(region, levels);
    // This is index 37 in the region, the byte at file offset 291.
    constexpr auto levels_at = static_cast<std::size_t>(ka1::level_offset - ka1::checksum_offset);
    ok = write_at(file.get(), ka1::level_offset, patched.data() + levels_at, ka1_levels_written(levels.size())) &&
         write_at(file.get(), ka1::checksum_offset, patched.data(), 1);
  }
  // The file is closed even after a failed write, and a failing close counts too, since buffered
  // bytes are flushed there.
  const bool closed = std::fclose(file.release()) == 0;
  if (ok && closed) return {};
  return write_failure{"could not write ka1 file\n"};
}

}  // namespace partigen
