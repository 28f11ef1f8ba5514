// The production transform against the literal reference: the same doubles
// in both arrays to the last bit and the result in the same array, for
// every length 1..4096 and every instruction set. The portable code is
// held against the reference and every other variant against the portable
// code, which is the same bits and far faster. A variant that this build or
// processor lacks is reported as skipped.
#include "analysis/fft.hpp"
#include "analysis/fft_table.hpp"
#include "support/fft_reference.hpp"
#include "support/instruction_set_names.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

using namespace partigen;

namespace {

constexpr int32_t longest = 4096;

enum class input_kind { random_real, integer_16bit, complex_first, complex_second };

std::string_view kind_name(input_kind kind) {
  switch (kind) {
    case input_kind::random_real: return "random_real";
    case input_kind::integer_16bit: return "integer_16bit";
    case input_kind::complex_first: return "complex_in_first_array";
    case input_kind::complex_second: break;
  }
  return "complex_in_second_array";
}

// Parameters print by name in test listings, not as bytes.
void PrintTo(input_kind kind, std::ostream* out) { *out << kind_name(kind); }

// Both arrays of one case; complex_second enters its data through the
// second array, so the roles of the two are exchanged.
struct arrays {
  std::vector<cplx> first, second;
  bool data_in_second = false;

  // Runs a transform and tells whether the result landed in the first array.
  template <class Transform>
  bool run(Transform transform, int32_t n) {
    cplx* data = data_in_second ? second.data() : first.data();
    cplx* other = data_in_second ? first.data() : second.data();
    return transform(data, other, n) == first.data();
  }
};

arrays make_input(input_kind kind, int32_t n) {
  std::mt19937_64 random(static_cast<uint64_t>(n) * 4 + static_cast<uint64_t>(kind));
  std::uniform_real_distribution<double> real(-1.0, 1.0);
  std::uniform_int_distribution<int> sample(-32768, 32767);
  arrays in{std::vector<cplx>(static_cast<std::size_t>(n)), std::vector<cplx>(static_cast<std::size_t>(n)),
            kind == input_kind::complex_second};
  for (cplx& c : in.data_in_second ? in.second : in.first) {
    switch (kind) {
      case input_kind::random_real: c = {real(random), 0.0}; break;
      case input_kind::integer_16bit: c = {static_cast<double>(sample(random)), 0.0}; break;
      default: c = {real(random) * 1e3, real(random)}; break;
    }
  }
  return in;
}

bool same_bits(const std::vector<cplx>& a, const std::vector<cplx>& b) {
  return std::memcmp(a.data(), b.data(), a.size() * sizeof(cplx)) == 0;
}

std::vector<int32_t> lengths_to_check() {
  std::vector<int32_t> lengths;
#ifdef PARTIGEN_SANITIZE
  // Under the sanitizers every length would take minutes: the small ones, a
  // spread of the rest, and the lengths with large remainder factors.
  for (int32_t n = 1; n <= 128; ++n) lengths.push_back(n);
  for (int32_t n : {210, 256, 997, 1000, 1024, 1763, 2048, 2310, 3000, 4093, 4094, 4095, 4096}) lengths.push_back(n);
#else
  for (int32_t n = 1; n <= longest; ++n) lengths.push_back(n);
#endif
  return lengths;
}

// One test per kind of input and instruction set, so that they can run in
// parallel: the reference alone takes seconds per kind.
class FftEquivalence : public testing::TestWithParam<std::tuple<input_kind, instruction_set>> {};

TEST_P(FftEquivalence, GivesTheBitsOfTheReference) {
  const auto [kind, set] = GetParam();
  if (!instruction_set_usable(set)) GTEST_SKIP() << instruction_set_name(set) << " is not in this build or processor";
  for (const int32_t n : lengths_to_check()) {
    SCOPED_TRACE(testing::Message() << "n " << n);
    arrays expected = make_input(kind, n);
    arrays actual = expected;
    const bool expected_in_first =
        set == instruction_set::portable
            ? expected.run(reference_fft, n)
            : expected.run([](cplx* data, cplx* other, int32_t length) {
                return fft_with(instruction_set::portable, data, other, length);
              }, n);
    const bool actual_in_first =
        actual.run([set](cplx* data, cplx* other, int32_t length) { return fft_with(set, data, other, length); }, n);
    ASSERT_EQ(actual_in_first, expected_in_first);
    // Both arrays: the result, and what the caller may see in the other.
    ASSERT_TRUE(same_bits(actual.first, expected.first));
    ASSERT_TRUE(same_bits(actual.second, expected.second));
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, FftEquivalence,
                         testing::Combine(testing::Values(input_kind::random_real, input_kind::integer_16bit,
                                                          input_kind::complex_first, input_kind::complex_second),
                                          testing::ValuesIn(every_instruction_set)),
                         [](const testing::TestParamInfo<FftEquivalence::ParamType>& param) {
                           return std::string(kind_name(std::get<0>(param.param))) + "_" +
                                  std::string(instruction_set_name(std::get<1>(param.param)));
                         });

// A length transformed again on the same thread takes its multipliers from
// the first time instead of forming them: the same bits every time, in
// both arrays, whatever lengths came in between.
TEST(FftEquivalence, RepeatedLengthGivesTheBitsOfTheFirstTime) {
  for (const instruction_set set : every_instruction_set) {
    if (!instruction_set_usable(set)) continue;
    const auto transform = [set](cplx* data, cplx* other, int32_t length) { return fft_with(set, data, other, length); };
    for (const int32_t n : {1, 2, 12, 97, 1000, 4093, 4096}) {
      SCOPED_TRACE(testing::Message() << instruction_set_name(set) << ", n " << n);
      arrays first = make_input(input_kind::complex_first, n);
      const arrays input = first;
      const bool first_in_first = first.run(transform, n);
      for (const int32_t between : {n, 7, 30, 64, 210, n}) {
        arrays in_between = make_input(input_kind::random_real, between);
        in_between.run(transform, between);
        arrays again = input;
        ASSERT_EQ(again.run(transform, n), first_in_first);
        ASSERT_TRUE(same_bits(again.first, first.first));
        ASSERT_TRUE(same_bits(again.second, first.second));
      }
    }
  }
}

// Each instruction set picks the table compiled for it, and the table that
// fft() runs (best_kernels) is that of the widest set the processor itself
// reports, asked here directly rather than through instruction_set_usable;
// fft() gives the reference's bits.
TEST(FftEquivalence, PicksTheTableOfEachSetAndTheWidestForFft) {
  instruction_set widest = instruction_set::portable;
  std::vector<std::pair<instruction_set, const fft_kernels*>> compiled = {
      {instruction_set::portable, &compiled_kernels<fft_kernels, instruction_set::portable>::table}};
#ifdef PARTIGEN_SIMD_VARIANTS
  compiled.emplace_back(instruction_set::avx2, &compiled_kernels<fft_kernels, instruction_set::avx2>::table);
  compiled.emplace_back(instruction_set::avx512, &compiled_kernels<fft_kernels, instruction_set::avx512>::table);
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) widest = instruction_set::avx2;
  if (__builtin_cpu_supports("avx512f")) widest = instruction_set::avx512;
#endif
  EXPECT_EQ(best_instruction_set(), widest);
  for (const auto& [set, table] : compiled) {
    SCOPED_TRACE(instruction_set_name(set));
    EXPECT_EQ(&kernels_for<fft_kernels>(set), table);
    if (set == widest) {
      EXPECT_EQ(&best_kernels<fft_kernels>(), table);
    }
  }
  arrays expected = make_input(input_kind::integer_16bit, 1000);
  arrays actual = expected;
  EXPECT_EQ(actual.run(fft, 1000), expected.run(reference_fft, 1000));
  EXPECT_TRUE(same_bits(actual.first, expected.first) && same_bits(actual.second, expected.second));
}

}  // namespace
