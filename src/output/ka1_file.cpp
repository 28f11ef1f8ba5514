#include "output/ka1_file.hpp"

#include "output/ka1_patch.hpp"

#include <sys/stat.h>

#include <array>
#include <cstring>

namespace partigen {

namespace {

bool read_region(std::FILE* file, ka1_region& region) {
  return std::fseek(file, ka1::checksum_offset, SEEK_SET) == 0 &&
         std::fread(region.data(), 1, region.size(), file) == region.size();
}

bool write_at(std::FILE* file, long offset, const uint8_t* bytes, std::size_t size) {
  return std::fseek(file, offset, SEEK_SET) == 0 && std::fwrite(bytes, 1, size, file) == size;
}

struct sound_signature {
  const char* first;   // the first four bytes
  const char* eighth;  // the four bytes from offset 8, or nullptr for any
  const char* kind;
};

constexpr sound_signature sound_signatures[] = {
    {"RIFF", "WAVE", "WAV"},  {"RIFX", "WAVE", "WAV"},   {"RF64", "WAVE", "WAV"},    {"BW64", "WAVE", "WAV"},
    {"FORM", "AIFF", "AIFF"}, {"FORM", "AIFC", "AIFF"},  {"fLaC", nullptr, "FLAC"},  {"OggS", nullptr, "Ogg"},
    {".snd", nullptr, "AU"},  {"caff", nullptr, "CAF"},  {"wvpk", nullptr, "WavPack"},
};

}  // namespace

std::optional<std::string_view> sound_file_kind(std::span<const uint8_t> head) {
  const auto matches = [&](std::size_t at, const char* bytes) {
    return head.size() >= at + 4 && std::memcmp(head.data() + at, bytes, 4) == 0;
  };
  for (const sound_signature& signature : sound_signatures) {
    if (matches(0, signature.first) && (signature.eighth == nullptr || matches(8, signature.eighth))) {
      return signature.kind;
    }
  }
  // An MP3 file with its tags first.
  if (head.size() >= 3 && std::memcmp(head.data(), "ID3", 3) == 0) return "MP3";
  return std::nullopt;
}

std::optional<std::string_view> sound_file_at(const std::string& path) {
  struct stat info {};
  // Only a regular file: reading from a FIFO would take its bytes away.
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  std::array<uint8_t, 12> head{};
  const std::size_t got = std::fread(head.data(), 1, head.size(), file);
  std::fclose(file);
  return sound_file_kind(std::span<const uint8_t>(head.data(), got));
}

result<ka1_file> open_ka1_file(const std::string& path) {
  ka1_file file(std::fopen(path.c_str(), "r+b"));
  if (file.get() == nullptr) return failure{fault::output_failed, "could not open ka1 file\n"};
  const bool long_enough = std::fseek(file.get(), 0, SEEK_END) == 0 && std::ftell(file.get()) >= ka1::minimum_size;
  if (!long_enough) return failure{fault::output_failed, "ka1 file too short, not patched\n"};
  return file;
}

result<> patch_ka1_file(ka1_file file, std::span<const int> levels) {
  ka1_region region{};
  bool ok = read_region(file.get(), region);
  if (ok) {
    const ka1_region patched = patch_ka1_region(region, levels);
    constexpr auto levels_at = static_cast<std::size_t>(ka1::level_offset - ka1::checksum_offset);
    ok = write_at(file.get(), ka1::level_offset, patched.data() + levels_at, ka1_levels_written(levels.size())) &&
         write_at(file.get(), ka1::checksum_offset, patched.data(), 1);
  }
  const bool closed = std::fclose(file.release()) == 0;
  if (ok && closed) return {};
  return failure{fault::output_failed, "could not write ka1 file\n"};
}

}  // namespace partigen
