#include "output/ka1_file.hpp"

#include "output/ka1_patch.hpp"

namespace {

bool read_region(std::FILE* file, ka1_region& region) {
  return std::fseek(file, ka1::checksum_offset, SEEK_SET) == 0 &&
         std::fread(region.data(), 1, region.size(), file) == region.size();
}

bool write_at(std::FILE* file, long offset, const uint8_t* bytes, std::size_t size) {
  return std::fseek(file, offset, SEEK_SET) == 0 && std::fwrite(bytes, 1, size, file) == size;
}

}  // namespace

result<ka1_file> open_ka1_file(const std::string& path) {
  ka1_file file(std::fopen(path.c_str(), "r+b"));
  if (file.get() == nullptr) return failure{fault::output_failed, "could not open ka1 file\n"};
  const bool long_enough = std::fseek(file.get(), 0, SEEK_END) == 0 && std::ftell(file.get()) >= ka1::minimum_size;
  if (!long_enough) return failure{fault::output_failed, "ka1 file too short, not patched\n"};
  return file;
}

result<> patch_ka1_file(ka1_file file, const spectrum& s, int32_t trunc) {
  ka1_region region{};
  bool ok = read_region(file.get(), region);
  if (ok) {
    const ka1_region patched = patch_ka1_region(region, s, trunc);
    constexpr auto levels_at = static_cast<std::size_t>(ka1::level_offset - ka1::checksum_offset);
    const auto levels = static_cast<std::size_t>(ka1_levels_written(trunc));
    ok = write_at(file.get(), ka1::level_offset, patched.data() + levels_at, levels) &&
         write_at(file.get(), ka1::checksum_offset, patched.data(), 1);
  }
  const bool closed = std::fclose(file.release()) == 0;
  if (ok && closed) return {};
  return failure{fault::output_failed, "could not write ka1 file\n"};
}
