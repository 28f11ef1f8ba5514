// Figures for the resynthesis of 4096 samples with 64 partials: the plain
// loop of scalar sines against the blocks that out.wav is written in.
#include "output/resynthesis.hpp"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace partigen;

namespace {

// count is the period length handed to every resynthesis call.
constexpr int32_t count = 4096;
constexpr int32_t partials = 64;

// The generator has a fixed seed, so every variant resynthesizes the same spectrum, with
// magnitudes drawn uniformly from 0 to 1e6.
spectrum measured_like() {
  spectrum s;
  s.points = count;
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> level(0.0, 1e6);
  for (double& m : s.magnitude) m = level(random);
  return s;
}

void BM_resynthesis_plain_loop(benchmark::State& state) {
  const spectrum s = measured_like();
  // The total is worked out once, outside the timed loop, so only the synthesis of the samples is
  // measured.
  const double total = resynthesis_total(s, partials);
  std::vector<int16_t> samples(count);
  for (auto _ : state) {
    // One call per sample index: the scalar path the blocks are compared against.
    for (int32_t i = 0; i < count; ++i) samples[static_cast<std::size_t>(i)] = resynthesis_sample(s, partials, total, i, count);
    benchmark::DoNotOptimize(samples.data());
  }
}

void run_blocks(benchmark::State& state, instruction_set set) {
  // Skipped, not failed, so a machine without the set still runs the other benchmarks.
  if (!instruction_set_usable(set)) return state.SkipWithError("not in this build or processor");
  const spectrum s = measured_like();
  const double total = resynthesis_total(s, partials);
  std::vector<int16_t> samples(count);
  for (auto _ : state) {
    // Each call fills resynthesis_block_length samples starting at first, writing into the
    // matching offset of samples.
    for (int32_t first = 0; first < count; first += resynthesis_block_length) {
      resynthesis_block(set, s, partials, total, first, resynthesis_block_length, count, samples.data() + first);
    }
    benchmark::DoNotOptimize(samples.data());
  }
}

void run_period(benchmark::State& state, instruction_set set) {
  if (!instruction_set_usable(set)) return state.SkipWithError("not in this build or processor");
  const spectrum s = measured_like();
  const double total = resynthesis_total(s, partials);
  std::vector<int16_t> samples(count);
  for (auto _ : state) {
    // A single call writes all count samples.
    resynthesis_period(set, s, partials, total, count, samples.data());
    benchmark::DoNotOptimize(samples.data());
  }
}

// What a run uses: the widest usable instruction set, the whole period at
// once (blocks only for periods beyond resynthesis_period_limit).
void BM_resynthesis(benchmark::State& state) { run_period(state, best_instruction_set()); }
// The same widest set, written block by block, to set beside BM_resynthesis.
void BM_resynthesis_blocks(benchmark::State& state) { run_blocks(state, best_instruction_set()); }
// run_period skips this benchmark when AVX2 is not usable.
void BM_resynthesis_avx2(benchmark::State& state) { run_period(state, instruction_set::avx2); }

BENCHMARK(BM_resynthesis_plain_loop);
BENCHMARK(BM_resynthesis);
BENCHMARK(BM_resynthesis_blocks);
BENCHMARK(BM_resynthesis_avx2);

}  // namespace
