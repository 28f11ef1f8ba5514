#include "support/moving_tone.hpp"

#include "support/tone.hpp"

#include <cmath>
#include <numbers>

namespace {

using std::numbers::pi;

// The jitter's offset in cents for every 10 ms step, pulled back towards 0
// so that it wanders about `depth` either way.
std::vector<double> jitter_steps(const moving_tone& tone) {
  std::vector<double> steps;
  if (tone.jitter_cents == 0.0) return steps;
  tone_random random(tone.seed + 7);
  const auto count = static_cast<std::size_t>(tone.seconds * 100.0) + 2;
  double offset = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    offset = 0.9 * offset + 0.45 * tone.jitter_cents * random.gaussian();
    steps.push_back(offset);
  }
  return steps;
}

}  // namespace

double moving_tone::frequency_at(int64_t t, const std::vector<double>& jitter) const {
  const double time = static_cast<double>(t) / sample_rate;
  double cents = vibrato_cents * std::sin(2.0 * pi * vibrato_rate * time) + drift_cents * (time / seconds - 0.5);
  if (!jitter.empty()) {
    // Joined linearly from one 10 ms step to the next.
    const double at = time * 100.0;
    const auto i = static_cast<std::size_t>(at);
    const double into = at - static_cast<double>(i);
    cents += jitter[i] * (1.0 - into) + jitter[i + 1] * into;
  }
  return frequency * std::exp2(cents / 1200.0);
}

double moving_tone::ratio(int h) const { return h * std::sqrt(1.0 + stretch * h * h); }

std::vector<double> make_moving_tone(const moving_tone& tone) {
  const auto count = static_cast<int64_t>(tone.seconds * tone.sample_rate);
  const std::vector<double> jitter = jitter_steps(tone);
  tone_random random(tone.seed);
  std::vector<double> phases;
  for (std::size_t h = 0; h < tone.amplitudes.size(); ++h) phases.push_back(2.0 * pi * random.uniform());
  std::vector<double> out(static_cast<std::size_t>(count), 0.0);
  double phase = 0.0;
  double power = 0.0;
  for (int64_t t = 0; t < count; ++t) {
    double v = tone.subharmonic * std::sin(0.5 * phase);
    for (std::size_t h = 0; h < tone.amplitudes.size(); ++h)
      v += tone.amplitudes[h] * std::sin(tone.ratio(static_cast<int>(h) + 1) * phase + phases[h]);
    out[static_cast<std::size_t>(t)] = v;
    power += v * v;
    phase += 2.0 * pi * tone.frequency_at(t, jitter) / tone.sample_rate;
    // Whole turns of the fundamental's phase are dropped every so often, so
    // that it stays small and exact; a stretched partial's and the
    // subharmonic's phases are kept whole by the even number of turns.
    if (phase > 4.0 * pi * 1024.0 && tone.stretch == 0.0) phase -= 4.0 * pi * 1024.0;
  }
  if (std::isfinite(tone.snr_db)) {
    const double sigma = std::sqrt(power / static_cast<double>(count) / std::pow(10.0, tone.snr_db / 10.0));
    for (double& v : out) v += sigma * random.gaussian();
  }
  return out;
}

double mean_frequency(const moving_tone& tone, int64_t first, int64_t count) {
  const std::vector<double> jitter = jitter_steps(tone);
  double sum = 0.0;
  for (int64_t t = first; t < first + count; ++t) sum += tone.frequency_at(t, jitter);
  return sum / static_cast<double>(count);
}
