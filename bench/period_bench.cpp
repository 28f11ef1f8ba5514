// The time to find the period of a tone and lay its periods onto points
// and transform them: ten seconds at 48000 samples per second (and one
// second for comparison), a sawtooth at 196.3 Hz in 40 dB of noise with an
// attack and a release.
#include "analysis/period.hpp"
#include "analysis/period_analysis.hpp"
#include "analysis/stretch_analysis.hpp"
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
    const period_search search = find_period(samples, 48000.0);
    if (!search.found) return state.SkipWithError("no period found");
    const auto points = resample_periods(samples, *search.found);
    if (!points) return state.SkipWithError("no periods to analyse");
    benchmark::DoNotOptimize(harmonic_spectrum(analyse_points(points->points), *points));
  }
}

BENCHMARK(BM_period_and_analysis)->ArgName("seconds")->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
