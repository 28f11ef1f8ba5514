// The decoders of every instruction set against the plain one: the same
// samples, bit for bit, for 16- and 24-bit PCM, one channel, two mixed and
// one of two chosen, for every count of frames up to past a few vector
// steps and for frames that end right at the end of the data.
#include "support/instruction_set_names.hpp"
#include "wav/sample_decode.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace partigen;

namespace {

class SampleDecodeEquivalence : public testing::TestWithParam<instruction_set> {};

TEST_P(SampleDecodeEquivalence, SameSamplesAsThePlainDecoder) {
  const instruction_set set = GetParam();
  if (!instruction_set_usable(set)) GTEST_SKIP() << instruction_set_name(set) << " is not in this build or processor";
  std::mt19937_64 random(7);
  for (const uint16_t bits : {uint16_t{16}, uint16_t{24}}) {
    for (const uint16_t channels : {uint16_t{1}, uint16_t{2}}) {
      for (const uint32_t channel : {mix_all_channels, uint32_t{channels}}) {
        const frame_layout layout{{sample_type::integer, bits}, channels};
        const std::size_t block = std::size_t{channels} * (bits / 8u);
        for (std::size_t frames = 0; frames <= 40; ++frames) {
          SCOPED_TRACE(testing::Message() << bits << "-bit, " << channels << " channels, channel " << channel << ", "
                                          << frames << " frames");
          // Exactly the frames' bytes: a decoder that read past them would
          // be caught by the sanitizers.
          std::vector<uint8_t> data(frames * block);
          for (uint8_t& b : data) b = static_cast<uint8_t>(random());
          if (frames > 0) {
            // The largest and smallest samples, too.
            std::memset(data.data(), 0xFF, bits / 8u);
            data[bits / 8u - 1] = 0x7F;
            std::memset(data.data() + data.size() - bits / 8u, 0x00, bits / 8u);
            data[data.size() - 1] = 0x80;
          }
          std::vector<double> expected(frames);
          std::vector<double> actual(frames);
          decode_frames_with(instruction_set::portable, data, layout, channel, expected);
          decode_frames_with(set, data, layout, channel, actual);
          // Bit for bit; memcmp may not be given the null data of no frames.
          if (frames > 0) {
            EXPECT_EQ(std::memcmp(expected.data(), actual.data(), frames * sizeof(double)), 0);
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(InstructionSets, SampleDecodeEquivalence, testing::ValuesIn(every_instruction_set),
                         [](const testing::TestParamInfo<instruction_set>& param) {
                           return std::string(instruction_set_name(param.param));
                         });

}  // namespace
