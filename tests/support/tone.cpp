/*
 * Makes deterministic test signals. tone_random is a seeded generator whose output is the same
 * everywhere, and it supplies noise, random sparse spectra and phases. make_tone draws either a
 * naive waveform or a sum of harmonics, then applies a linear attack and release, adds Gaussian
 * noise scaled to the steady tone's power, and can round to 16-bit steps. shape_amplitudes and
 * shaped_recipe build recipes from a generator the caller passes in, so the order of calls on it
 * decides the values. make_ranks sums detuned copies of one recipe.
 */
#include "support/tone.hpp"

#include <cmath>
#include <algorithm>
#include <cstddef>
#include <numbers>
#include <numeric>

namespace {
using std::numbers::pi;
}

// Each call advances the state by a fixed step and mixes it, so the sequence depends only on the
// seed.
uint64_t tone_random::next() {  // splitmix64
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// The top 53 bits scaled by 2^-53 give a double in [0, 1), with 1 never reached.
double tone_random::uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

// Box-Muller: u is redrawn while it is 0, because log(0) would make the result infinite.
double tone_random::gaussian() {
  double u = uniform();
  while (u == 0.0) u = uniform();
  return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * pi * uniform());
}

// `n` must be positive; the result is next() mod n.
int32_t tone_random::below(int32_t n) { return static_cast<int32_t>(next() % static_cast<uint64_t>(n)); }

namespace {

// One cycle of a naive shape at `phase` in [0, 1), from -1 to 1.
double naive_at(naive_shape shape, double phase) {
  // A phase of 0 gives -1 for every shape except sine, which gives 0, and sawtooth, which also
  // gives -1.
  switch (shape) {
    case naive_shape::none:
      break;
    case naive_shape::sine:
      return std::sin(2.0 * pi * phase);
    case naive_shape::square:
      return phase < 0.5 ? -1.0 : 1.0;
    case naive_shape::sawtooth:
      return 2.0 * phase - 1.0;
    case naive_shape::triangle:
      // The triangle rises from -1 at phase 0 to 1 at phase 0.5, then falls back toward -1.
      return phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
    case naive_shape::trapezium:  // rise, hold high, fall, hold low: a quarter each
      if (phase < 0.25) return 8.0 * phase - 1.0;
      if (phase < 0.5) return 1.0;
      if (phase < 0.75) return 1.0 - 8.0 * (phase - 0.5);
      return -1.0;
  }
  return 0.0;
}

// The naive shape, and its power (the mean of its squares).
double draw_naive(const tone_recipe& recipe, std::vector<double>& x) {
  double sum = 0.0;
  for (std::size_t t = 0; t < x.size(); ++t) {
    const double cycles = static_cast<double>(t) * recipe.frequency / recipe.sample_rate;
    // The phase is the fractional part of the exact cycle count: at 440 Hz and 44100 Hz, t = 100
    // is 0.9977 cycles.
    x[t] = recipe.peak * naive_at(recipe.naive, cycles - std::floor(cycles));
    sum += x[t] * x[t];
  }
  // An empty tone has power 0, which avoids 0/0.
  return x.empty() ? 0.0 : sum / static_cast<double>(x.size());
}

// The sum of the harmonics, and its power.
double draw_harmonics(const tone_recipe& recipe, std::vector<double>& x) {
  const std::size_t count = x.size();
  constexpr std::size_t block = 256;
  double power = 0.0;
  for (std::size_t i = 0; i < recipe.amplitudes.size(); ++i) {
    const double a = recipe.amplitudes[i];
    if (a == 0.0) continue;
    // A sinusoid of amplitude a has mean square a²/2, whatever its phase, so this is the power of
    // the steady tone before the envelope.
    power += a * a / 2.0;
    const double phase = i < recipe.phases.size() ? recipe.phases[i] : 0.0;
    const double cycles = static_cast<double>(i + 1) * recipe.frequency / recipe.sample_rate;  // per sample
    const double step_re = std::cos(2.0 * pi * cycles);
    const double step_im = std::sin(2.0 * pi * cycles);
    for (std::size_t from = 0; from < count; from += block) {
      const double whole = cycles * static_cast<double>(from);
      // Only the fractional cycle count is multiplied by 2π, which keeps the angle small. For
      // harmonic 2 at 440 Hz and 44100 Hz, from = 256 gives 5.108 cycles, of which 0.108 is used.
      const double angle = 2.0 * pi * (whole - std::floor(whole)) + phase;
      double re = std::cos(angle);
      double im = std::sin(angle);
      const std::size_t to = from + block < count ? from + block : count;
      for (std::size_t t = from; t < to; ++t) {
        x[t] += a * im;
        // The next sample is found by rotating (re, im) by one step. Each block restarts from the
        // exact angle, so rounding errors cannot build up past 256 samples.
        const double next_re = re * step_re - im * step_im;
        im = re * step_im + im * step_re;
        re = next_re;
      }
    }
  }
  return power;
}

}  // namespace

std::vector<double> make_tone(const tone_recipe& recipe) {
  // The sample count is rounded to nearest: 0.6 s at 44100 Hz gives 26460 samples.
  const auto count = static_cast<std::size_t>(std::llround(recipe.seconds * recipe.sample_rate));
  std::vector<double> x(count, 0.0);
  const double power = recipe.naive == naive_shape::none ? draw_harmonics(recipe, x) : draw_naive(recipe, x);
  for (std::size_t t = 0; t < count; ++t) {
    const double time = static_cast<double>(t) / recipe.sample_rate;
    const double end = recipe.seconds - time;
    double gain = 1.0;
    // Both ramps are linear, and where they overlap the smaller gain wins. With a 0.05 s attack,
    // 0.025 s into the tone gives a gain of 0.5.
    if (recipe.attack > 0.0 && time < recipe.attack) gain = time / recipe.attack;
    if (recipe.release > 0.0 && end < recipe.release) gain = std::min(gain, end / recipe.release);
    x[t] *= gain;
  }
  if (std::isfinite(recipe.snr_db)) {
    // The noise is set against the power before the envelope. Power 0.5 at 20 dB gives sigma =
    // sqrt(0.005) ≈ 0.0707, drawn from a generator seeded by the recipe.
    const double sigma = std::sqrt(power / std::pow(10.0, recipe.snr_db / 10.0));
    tone_random random(recipe.seed);
    for (double& v : x) v += sigma * random.gaussian();
  }
  if (recipe.sixteen_bit) {
    // Values are rounded to steps of 1/32768 but not clipped to the 16-bit range.
    for (double& v : x) v = std::round(v * 32768.0) / 32768.0;
  }
  return x;
}

std::string_view naive_shape_name(naive_shape shape) {
  switch (shape) {
    case naive_shape::none:
      return "harmonics";
    case naive_shape::sine:
      return "sine";
    case naive_shape::square:
      return "square";
    case naive_shape::sawtooth:
      return "sawtooth";
    case naive_shape::triangle:
      return "triangle";
    case naive_shape::trapezium:
      return "trapezium";
  }
  return "?";
}

std::string_view tone_shape_name(tone_shape shape) {
  switch (shape) {
    case tone_shape::sawtooth:
      return "sawtooth";
    case tone_shape::odd:
      return "odd";
    case tone_shape::sparse:
      return "sparse";
    case tone_shape::weak_fundamental:
      return "weak fundamental";
    case tone_shape::formant:
      return "formant";
  }
  return "?";
}

std::vector<double> shape_amplitudes(tone_shape shape, double frequency, double sample_rate, tone_random& random) {
  // Only harmonics below 0.45 of the rate are kept: at 44100 Hz and 440 Hz that is floor(45.1) =
  // 45 harmonics, the top one at 19800 Hz.
  const auto count = static_cast<int32_t>(std::floor(0.45 * sample_rate / frequency));
  std::vector<double> a(static_cast<std::size_t>(count), 0.0);
  // The magnitude of a two-pole resonance at `centre` Hz, 1 at 0 Hz.
  auto resonance = [](double centre, double width, double f) {
    const double c2 = centre * centre;
    // At f = 0 this is c²/c² = 1. Near `centre` the gain grows, by more the smaller `width` is.
    return c2 / std::sqrt((c2 - f * f) * (c2 - f * f) + width * width * f * f);
  };
  for (int32_t h = 1; h <= count; ++h) {
    double v = 1.0 / h;
    switch (shape) {
      case tone_shape::odd:
        v = h % 2 == 1 ? v : 0.0;
        break;
      case tone_shape::weak_fundamental:
        // 0.05 against 0.5 for harmonic 2 is a ratio of 1/10, which is 20 dB.
        v = h == 1 ? 0.1 / 2.0 : v;
        break;
      case tone_shape::formant:
        v *= resonance(700.0, 80.0, h * frequency) * resonance(1200.0, 100.0, h * frequency);
        break;
      case tone_shape::sawtooth:
      case tone_shape::sparse:
        break;
    }
    a[static_cast<std::size_t>(h - 1)] = v;
  }
  if (shape == tone_shape::sparse) {
    // Sparse picks only from harmonics 1 to 40, or fewer when count is smaller.
    const int32_t top = std::min(count, 40);
    for (;;) {
      int32_t divisor = 0;
      int32_t kept = 0;
      // Each attempt starts from all zeros, which also clears the 1/h values written above.
      std::fill(a.begin(), a.end(), 0.0);
      for (int32_t h = 1; h <= top; ++h) {
        if (random.uniform() >= 0.25) continue;
        a[static_cast<std::size_t>(h - 1)] = std::pow(10.0, -random.uniform());
        // gcd(0, h) is h, so the divisor starts at the first kept harmonic. Kept {2, 4} gives 2
        // and is drawn again; {2, 3} gives 1 and is accepted.
        divisor = std::gcd(divisor, h);
        ++kept;
      }
      if (kept >= 2 && divisor == 1) break;
      // With a single candidate, two harmonics can never be kept, so after one attempt only the
      // fundamental is left, at 1.
      if (top < 2) {  // room for the fundamental alone
        a[0] = 1.0;
        break;
      }
    }
  }
  return a;
}

tone_recipe shaped_recipe(tone_shape shape, double sample_rate, double frequency, tone_random& random,
                          tone_phases phases) {
  tone_recipe recipe;
  recipe.sample_rate = sample_rate;
  recipe.frequency = frequency;
  recipe.amplitudes = shape_amplitudes(shape, frequency, sample_rate, random);
  if (phases == tone_phases::drawn) {
    // The phases are drawn after the amplitudes, so the amplitudes are the same with either phase
    // choice.
    for (std::size_t h = 0; h < recipe.amplitudes.size(); ++h) recipe.phases.push_back(2.0 * pi * random.uniform());
  }
  recipe.seconds = 0.6;
  recipe.attack = 0.05;
  recipe.release = 0.1;
  return recipe;
}

std::vector<double> make_ranks(const tone_recipe& recipe, const std::vector<double>& cents) {
  tone_random random(recipe.seed);
  std::vector<double> sum;
  for (const double c : cents) {
    tone_recipe rank = recipe;
    // Cents map to a frequency ratio of 2^(c/1200); +5 cents on 440 Hz gives about 441.27 Hz.
    rank.frequency = recipe.frequency * std::exp2(c / 1200.0);
    rank.snr_db = std::numeric_limits<double>::infinity();
    rank.phases.clear();
    // The recipe's own phases are replaced by draws from one generator seeded by recipe.seed,
    // taken rank by rank in order.
    for (std::size_t h = 0; h < recipe.amplitudes.size(); ++h) rank.phases.push_back(2.0 * std::numbers::pi * random.uniform());
    const std::vector<double> one = make_tone(rank);
    // Every rank has the same length, because seconds and rate come from the same recipe.
    sum.resize(one.size(), 0.0);
    for (std::size_t i = 0; i < one.size(); ++i) sum[i] += one[i];
  }
  if (std::isfinite(recipe.snr_db) && !sum.empty()) {
    double power = 0.0;
    for (const double v : sum) power += v * v;
    // Unlike make_tone, the noise level is measured on the summed samples, envelope included, and
    // its draws continue the phase generator.
    const double deviation = std::sqrt(power / static_cast<double>(sum.size()) * std::pow(10.0, -recipe.snr_db / 10.0));
    for (double& v : sum) v += deviation * random.gaussian();
  }
  return sum;
}
