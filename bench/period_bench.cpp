// The time to find the period of a tone and lay its periods onto points
// and transform them: ten seconds at 48000 samples per second (and one
// second for comparison), a sawtooth at 196.3 Hz in 40 dB of noise with an
// attack and a release.
#include "analysis/tone.hpp"
#include "support/tone.hpp"

#include <benchmark/benchmark.h>

#include <vector>

using namespace partigen;

namespace {

std::vector<double> tone(double seconds) {
  tone_random random(5);
  tone_recipe recipe = shaped_recipe(tone_shape::sawtooth, 48000.0, 196.3, random);
  recipe.seconds = seconds;
  recipe.snr_db = 40.0;
  return make_tone(recipe);
}

void BM_period_and_analysis(benchmark::State& state) {
  const std::vector<double> samples = tone(static_cast<double>(state.range(0)));
  for (auto _ : state) {
    const auto read = read_tone(sample_span(samples), 48000.0, 0, static_cast<int64_t>(samples.size()) - 1, {});
    if (!read) return state.SkipWithError("no period found");
    benchmark::DoNotOptimize(read->harmonics);
  }
}

BENCHMARK(BM_period_and_analysis)->ArgName("seconds")->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
