// Figures for the transform: the production transform against the literal
// reference, on the same random real input, one benchmark per length.
#include "analysis/fft.hpp"
#include "support/fft_reference.hpp"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

using namespace partigen;

namespace {

using transform_fn = cplx* (*)(cplx*, cplx*, int32_t);

void run_transform(benchmark::State& state, transform_fn transform) {
  // The length comes from the benchmark argument, one of those that lengths() registers.
  const auto n = static_cast<int32_t>(state.range(0));
  std::vector<cplx> input(static_cast<std::size_t>(n));
  // Seeding with n gives each length a fixed input, and the reference and every variant see the
  // same one.
  std::mt19937_64 random(static_cast<uint64_t>(n));
  std::uniform_real_distribution<double> value(-32768.0, 32767.0);
  // Real values within the 16-bit sample range, with zero imaginary parts.
  for (cplx& c : input) c = {value(random), 0.0};
  std::vector<cplx> first(input.size());
  std::vector<cplx> second(input.size());
  for (auto _ : state) {
    // The input is copied back before every call, so each call starts from the same data whatever
    // the previous call left in either buffer.
    std::memcpy(first.data(), input.data(), input.size() * sizeof(cplx));
    // Keeping the result pointer and both buffers, then clobbering memory, stops the compiler from
    // dropping the transform as unused.
    benchmark::DoNotOptimize(transform(first.data(), second.data(), n));
    benchmark::DoNotOptimize(first.data());
    benchmark::DoNotOptimize(second.data());
    benchmark::ClobberMemory();
  }
}

void lengths(benchmark::internal::Benchmark* b) {
  // Powers of two (64, 2048, 4096), primes (997, 4093) and composites with odd factors such as
  // 1763 = 41 × 43, 4094 = 2 × 23 × 89 and 4095 = 3² × 5 × 7 × 13.
  for (int n : {64, 100, 997, 1000, 1763, 2048, 4093, 4094, 4095, 4096}) b->Arg(n);
}

// These wrappers give fft_with the transform_fn signature, with the instruction set fixed.
cplx* portable_fft(cplx* data, cplx* other, int32_t n) { return fft_with(instruction_set::portable, data, other, n); }
cplx* avx2_fft(cplx* data, cplx* other, int32_t n) { return fft_with(instruction_set::avx2, data, other, n); }

void BM_transform_reference(benchmark::State& state) { run_transform(state, reference_fft); }
// What fft() runs: the widest variant this processor supports.
void BM_transform(benchmark::State& state) { run_transform(state, fft); }
// The variant for any processor.
void BM_transform_portable(benchmark::State& state) { run_transform(state, portable_fft); }
void BM_transform_avx2(benchmark::State& state) {
  // Skipped, like the resynthesis AVX2 benchmark, when the build or processor lacks AVX2.
  if (!instruction_set_usable(instruction_set::avx2)) return state.SkipWithError("no AVX2 in this build or processor");
  run_transform(state, avx2_fft);
}

// Every variant gets the same list of lengths, so the figures compare row by row.
BENCHMARK(BM_transform_reference)->Apply(lengths);
BENCHMARK(BM_transform)->Apply(lengths);
BENCHMARK(BM_transform_portable)->Apply(lengths);
BENCHMARK(BM_transform_avx2)->Apply(lengths);

}  // namespace
