// The time to read the spread of ranks that beat, which every --auto run
// pays after its period is found: ten seconds at 48000 samples per second
// of two ranks 8 cents apart.
#include "analysis/period.hpp"
#include "analysis/ranks.hpp"
#include "support/tone.hpp"

#include <benchmark/benchmark.h>

#include <vector>

using namespace partigen;

namespace {

void BM_rank_spread(benchmark::State& state) {
  tone_random random(5);
  tone_recipe recipe = shaped_recipe(tone_shape::sawtooth, 48000.0, 220.0, random);
  recipe.seconds = 10.0;
  const std::vector<double> samples = make_ranks(recipe, {0.0, 8.0});
  const sample_span source(samples);
  const period_search search = find_period(source, 48000.0);
  if (!search) return state.SkipWithError("no period found");
  for (auto _ : state) benchmark::DoNotOptimize(rank_spread(source, *search));
}

BENCHMARK(BM_rank_spread)->Unit(benchmark::kMillisecond);

}  // namespace
