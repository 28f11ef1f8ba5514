// How well the period is found and the harmonics read, over 240 tones made
// here with exactly known fundamentals and amplitudes: fundamentals from 30
// to 1500 Hz (log-uniform, so the periods are fractional), at 22050, 44100,
// 48000 and 96000 samples per second, five shapes (sawtooth, odd
// harmonics, sparse random harmonics, a fundamental 20 dB below its
// neighbours, two formants), one second each with a 50 ms attack and a
// 100 ms release, in no noise, 40 dB and 25 dB of white noise.
//
// The figures come out as counters of one run:
//   tones, found           how many tones, and for how many a period was found
//   gross                  periods off by more than 50 cents (octaves, fifths,
//                          formant lags), or not found
//   cents_median, _p95, _worst
//                          the error of the period in cents
//   levels_clean, _40dB, _25dB
//                          tones whose every harmonic at level 40 (clean), 60
//                          (40 dB) or 90 (25 dB) or above reads within 1 of the
//                          level of its exact amplitude
// Goals: no gross error, 95th percentile at most 0.01 cent, worst at most
// 0.03 cent, the levels right on (nearly) every tone. Each tone that misses
// a goal is listed on standard error.
#include "analysis/level_scale.hpp"
#include "analysis/tone.hpp"
#include "support/tone.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

using namespace partigen;

namespace {

constexpr int tone_count = 240;
constexpr double rates[] = {22050.0, 44100.0, 48000.0, 96000.0};
constexpr double noise_levels[] = {std::numeric_limits<double>::infinity(), 40.0, 25.0};
constexpr int level_floors[] = {40, 60, 90};  // the levels checked, by noise

struct outcome {
  bool found = false;
  double cents = 0.0;  // absolute error
  bool levels_right = false;
};

// Tone i: shape, noise and rate cycle through every combination, four
// times over with different fundamentals.
outcome study(int i, tone_random& random, bool report) {
  const tone_shape shape = every_tone_shape[i % 5];
  const int noise = (i / 5) % 3;
  const double rate = rates[(i / 15) % 4];
  const double frequency = 30.0 * std::pow(50.0, random.uniform());

  tone_recipe recipe = shaped_recipe(shape, rate, frequency, random);
  recipe.seconds = 1.0;
  recipe.snr_db = noise_levels[noise];
  recipe.seed = random.next();
  const std::vector<double> samples = make_tone(recipe);

  outcome out;
  const auto reading = read_tone(sample_span(samples), rate, 0, static_cast<int64_t>(samples.size()) - 1, {});
  const double exact = rate / frequency;
  if (reading) {
    out.found = true;
    out.cents = std::fabs(1200.0 * std::log2(reading->found->period / exact));
  }
  int wrong = 0;
  int checked = 0;
  int first_wrong = 0;
  int first_exact = 0;
  int first_read = 0;
  // As --auto reads it: the groups laid out one by one, read partial by partial.
  if (reading) {
    const spectrum& harmonics = reading->harmonics;
    const double strongest = *std::max_element(recipe.amplitudes.begin(), recipe.amplitudes.end());
    for (std::size_t h = 1; h <= recipe.amplitudes.size(); ++h) {
      const int expected = level_for_ratio(recipe.amplitudes[h - 1] / strongest);
      if (expected < level_floors[noise]) continue;
      ++checked;
      const int read = harmonic_level(harmonics, static_cast<int64_t>(h));
      if (std::abs(read - expected) > 1 && wrong++ == 0) {
        first_wrong = static_cast<int>(h);
        first_exact = expected;
        first_read = read;
      }
    }
    out.levels_right = wrong == 0;
  }
  if (report && (!out.found || out.cents > 0.01 || !out.levels_right)) {
    std::fprintf(stderr, "tone %3d: %-16s %5.0f Hz rate, %8.3f Hz, noise %s: ", i,
                 std::string(tone_shape_name(shape)).c_str(), rate, frequency,
                 noise == 0   ? "none "
                 : noise == 1 ? "40 dB"
                              : "25 dB");
    if (!out.found)
      std::fprintf(stderr, "no period (reason %d)\n", static_cast<int>(reading.error().reason));
    else if (wrong == 0)
      std::fprintf(stderr, "%.4f cents\n", out.cents);
    else
      std::fprintf(stderr, "%.4f cents, %d of %d harmonics off (harmonic %d reads %d for %d)\n", out.cents, wrong,
                   checked, first_wrong, first_read, first_exact);
  }
  return out;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size()))) - 1;
  return values[std::min(index, values.size() - 1)];
}

void BM_period_accuracy(benchmark::State& state) {
  std::vector<outcome> outcomes;
  bool first = true;
  for (auto _ : state) {
    outcomes.clear();
    tone_random random(20240611);
    for (int i = 0; i < tone_count; ++i) outcomes.push_back(study(i, random, first));
    first = false;
  }
  std::vector<double> cents;
  int gross = 0;
  int levels[3] = {0, 0, 0};
  for (int i = 0; i < tone_count; ++i) {
    const outcome& o = outcomes[static_cast<std::size_t>(i)];
    if (o.found) cents.push_back(o.cents);
    if (!o.found || o.cents > 50.0) ++gross;
    if (o.levels_right) ++levels[(i / 5) % 3];
  }
  state.counters["tones"] = tone_count;
  state.counters["found"] = static_cast<double>(cents.size());
  state.counters["gross"] = gross;
  state.counters["cents_median"] = percentile(cents, 0.5);
  state.counters["cents_p95"] = percentile(cents, 0.95);
  state.counters["cents_worst"] = percentile(cents, 1.0);
  state.counters["levels_clean"] = levels[0];
  state.counters["levels_40dB"] = levels[1];
  state.counters["levels_25dB"] = levels[2];
}

// One pass over every tone; it is the figures that count, not the time.
BENCHMARK(BM_period_accuracy)->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond);

}  // namespace
