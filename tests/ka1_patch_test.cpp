/*
 * Checks how harmonic levels are patched into a KA1 block and file. It covers the checksum on
 * known blocks, the region patch for every clamp of the harmonic count, and the file patch. The
 * file patch must change only the level slots and the checksum, give the same bytes when run
 * twice, fix a stale checksum even with no levels, and leave short, missing or directory paths as
 * they were. Patched files are compared byte for byte with the image expected_ka1_patch builds
 * from the same levels.
 */
#include "output/ka1_file.hpp"
#include "output/ka1_patch.hpp"
#include "support/ka1_oracle.hpp"
#include "support/run_program.hpp"
#include "support/wav_builder.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

using namespace partigen;

namespace {

// A spectrum whose harmonic h has level 128 - h (ratio 2^((1-h)/8)).
spectrum falling_levels() {
  // Harmonic h gets ratio 2^((1-h)/8), so its level is 128 - h: for example h = 1 gives ratio 1
  // and level 127, and h = 9 gives ratio 0.5 and level 119.
  spectrum s;
  s.points = 200;
  s.peak = 1.0;
  for (int h = 0; h < 200; ++h) s.magnitude[static_cast<std::size_t>(h)] = std::exp2((1.0 - h) / 8.0);
  return s;
}

// A region of one repeated byte, so any slot the patch leaves alone still shows that byte
// afterwards.
ka1_region filled(uint8_t value) {
  ka1_region region;
  region.fill(value);
  return region;
}

// The patch of a block, and of a file in a folder of its own.
class Ka1Patch : public testing::Test {
 protected:
  // Each test gets its own folder, so the missing-file and directory cases see no leftovers from
  // other tests.
  temp_dir dir;
  std::string path = dir.file("voice.ka1");

  std::vector<uint8_t> pattern(std::size_t size) {
    std::vector<uint8_t> bytes(size);
    // Bytes step by 31 modulo 256, so neighbouring bytes differ and a write to the wrong offset
    // changes the comparison.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + 7);
    return bytes;
  }

  // Opens and patches the file at `name`: why it failed, or "".
  std::string patch(int32_t trunc, const std::string& name) {
    result<ka1_file, ka1_unopened> file = open_ka1_file(name);
    if (!file) {
      // A nonzero error_number means the open itself failed, and its strerror text is returned;
      // otherwise the file opened but was shorter than a block, and its size is returned.
      if (file.error().error_number != 0) return std::string("not opened: ") + std::strerror(file.error().error_number);
      return "too short: " + std::to_string(file.error().size);
    }
    const write_result patched = patch_ka1_file(std::move(*file), harmonic_levels(falling_levels(), trunc));
    // An empty string is success; the callers compare against "" directly.
    return patched ? "" : patched.error().message;
  }
};

TEST_F(Ka1Patch, Ka1ChecksumWorkedValues) {
  std::array<uint8_t, ka1::block_size> block{};
  // All three blocks are fixed inputs whose checksums are pinned, so any change to the checksum
  // rule shows here first.
  EXPECT_EQ(ka1_checksum(block), 0x25);
  for (std::size_t slot = 36; slot < 100; ++slot) block[slot] = 127;
  EXPECT_EQ(ka1_checksum(block), 0x65);
  block.fill(0xFF);
  EXPECT_EQ(ka1_checksum(block), 0x00);
}

TEST_F(Ka1Patch, PatchKa1RegionWritesTheFirstSlotsAndAFreshChecksum) {
  const spectrum s = falling_levels();
  // The counts cover below 0, 0, 1, the 64 cap and above it; written clamps each to 0..64, so -3
  // writes nothing and 4096 writes 64 slots.
  for (const int32_t trunc : {-3, 0, 1, 16, 64, 100, 4096}) {
    SCOPED_TRACE(trunc);
    const ka1_region before = filled(0xAA);
    const ka1_region after = patch_ka1_region(before, harmonic_levels(s, trunc));
    const int32_t written = std::clamp(trunc, 0, 64);
    // Index 0 is the checksum byte and is skipped here; slot i lies at file offset checksum_offset
    // + i, and harmonic h at offset 290 + h.
    for (std::size_t i = 1; i < after.size(); ++i) {
      const long offset = ka1::checksum_offset + static_cast<long>(i);
      const long h = offset - 290;
      if (h >= 1 && h <= written) {
        EXPECT_EQ(after[i], 127 - h + 1) << offset;
      } else {
        EXPECT_EQ(after[i], 0xAA) << offset;
      }
    }
    std::vector<uint8_t> file(1060, 0xAA);
    // The region is placed at offset 254 of a 1060-byte image so that expected_ka1_patch can
    // compute the checksum the region's first byte must equal.
    std::copy(after.begin(), after.end(), file.begin() + 254);
    std::vector<int> levels;
    for (int32_t h = 1; h <= written; ++h) levels.push_back(127 - h + 1);
    EXPECT_EQ(file[254], expected_ka1_patch(file, levels)[254]);
    EXPECT_EQ(patch_ka1_region(after, harmonic_levels(s, trunc)), after) << "a second patch changes nothing";
  }
}

TEST_F(Ka1Patch, PatchKa1RegionSilentStretchWritesZeros) {
  spectrum silent;
  silent.points = 100;
  const ka1_region after = patch_ka1_region(filled(9), harmonic_levels(silent, 64));
  // A default spectrum has no magnitudes set, and every one of the 64 slots must then read level
  // 0.
  for (long h = 1; h <= 64; ++h) EXPECT_EQ(after[static_cast<std::size_t>(290 + h - 254)], 0);
}

TEST_F(Ka1Patch, Ka1FileChangesOnlyTheSlotsAndTheChecksum) {
  // 1060 bytes is the smallest size accepted, since 1059 is rejected below; 1100 checks that bytes
  // past the block are kept.
  for (const std::size_t size : {std::size_t{1060}, std::size_t{1100}}) {
    for (const int32_t trunc : {16, 64, 100, 0, -3}) {
      SCOPED_TRACE(testing::Message() << size << " bytes, T " << trunc);
      const std::vector<uint8_t> before = pattern(size);
      write_file(path, before);
      EXPECT_EQ(patch(trunc, path), "");
      std::vector<int> levels;
      for (int h = 1; h <= std::clamp(trunc, 0, 64); ++h) levels.push_back(128 - h);
      EXPECT_EQ(read_file(path), expected_ka1_patch(before, levels));
      EXPECT_EQ(patch(trunc, path), "");
      EXPECT_EQ(read_file(path), expected_ka1_patch(before, levels)) << "a second patch changes nothing";
    }
  }
}

TEST_F(Ka1Patch, Ka1FileFixesAStaleChecksumEvenWithoutLevels) {
  std::vector<uint8_t> bytes(1060, 0);
  // The zero file carries a wrong checksum; even with trunc 0 the patch must rewrite it to 0x25,
  // the zero-block value pinned above.
  bytes[254] = 0x7F;
  write_file(path, bytes);
  EXPECT_EQ(patch(0, path), "");
  bytes[254] = 0x25;
  EXPECT_EQ(read_file(path), bytes);
}

TEST_F(Ka1Patch, Ka1FileLeavesAShortFileAlone) {
  const std::vector<uint8_t> bytes = pattern(1059);
  write_file(path, bytes);
  // The reported size is the file's own length, and the file must be left byte for byte as it was.
  EXPECT_EQ(patch(100, path), "too short: 1059");
  EXPECT_EQ(read_file(path), bytes);
  write_file(path, {});
  EXPECT_EQ(patch(64, path), "too short: 0");
  EXPECT_TRUE(read_file(path).empty());
}

TEST_F(Ka1Patch, Ka1FileNeverCreatesAFile) {
  // Opening must not create the missing file, and a directory must be refused by the open, not by
  // the size check.
  EXPECT_EQ(patch(64, path), "not opened: No such file or directory");
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(patch(64, dir.path().string()), "not opened: Is a directory");
}

}  // namespace
