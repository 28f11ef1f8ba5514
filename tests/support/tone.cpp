#include "support/tone.hpp"

#include <cmath>
#include <algorithm>
#include <cstddef>
#include <numeric>

namespace {
constexpr double pi = 3.141592653589793;
}

uint64_t tone_random::next() {  // splitmix64
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

double tone_random::uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

double tone_random::gaussian() {
  double u = uniform();
  while (u == 0.0) u = uniform();
  return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * pi * uniform());
}

int32_t tone_random::below(int32_t n) { return static_cast<int32_t>(next() % static_cast<uint64_t>(n)); }

std::vector<double> make_tone(const tone_recipe& recipe) {
  const auto count = static_cast<std::size_t>(std::llround(recipe.seconds * recipe.sample_rate));
  std::vector<double> x(count, 0.0);
  constexpr std::size_t block = 256;
  double power = 0.0;
  for (std::size_t i = 0; i < recipe.amplitudes.size(); ++i) {
    const double a = recipe.amplitudes[i];
    if (a == 0.0) continue;
    power += a * a / 2.0;
    const double phase = i < recipe.phases.size() ? recipe.phases[i] : 0.0;
    const double cycles = static_cast<double>(i + 1) * recipe.frequency / recipe.sample_rate;  // per sample
    const double step_re = std::cos(2.0 * pi * cycles);
    const double step_im = std::sin(2.0 * pi * cycles);
    for (std::size_t from = 0; from < count; from += block) {
      const double whole = cycles * static_cast<double>(from);
      const double angle = 2.0 * pi * (whole - std::floor(whole)) + phase;
      double re = std::cos(angle);
      double im = std::sin(angle);
      const std::size_t to = from + block < count ? from + block : count;
      for (std::size_t t = from; t < to; ++t) {
        x[t] += a * im;
        const double next_re = re * step_re - im * step_im;
        im = re * step_im + im * step_re;
        re = next_re;
      }
    }
  }
  for (std::size_t t = 0; t < count; ++t) {
    const double time = static_cast<double>(t) / recipe.sample_rate;
    const double end = recipe.seconds - time;
    double gain = 1.0;
    if (recipe.attack > 0.0 && time < recipe.attack) gain = time / recipe.attack;
    if (recipe.release > 0.0 && end < recipe.release) gain = std::min(gain, end / recipe.release);
    x[t] *= gain;
  }
  if (std::isfinite(recipe.snr_db)) {
    const double sigma = std::sqrt(power / std::pow(10.0, recipe.snr_db / 10.0));
    tone_random random(recipe.seed);
    for (double& v : x) v += sigma * random.gaussian();
  }
  return x;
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
  const auto count = static_cast<int32_t>(std::floor(0.45 * sample_rate / frequency));
  std::vector<double> a(static_cast<std::size_t>(count), 0.0);
  // The magnitude of a two-pole resonance at `centre` Hz, 1 at 0 Hz.
  auto resonance = [](double centre, double width, double f) {
    const double c2 = centre * centre;
    return c2 / std::sqrt((c2 - f * f) * (c2 - f * f) + width * width * f * f);
  };
  for (int32_t h = 1; h <= count; ++h) {
    double v = 1.0 / h;
    switch (shape) {
      case tone_shape::odd:
        v = h % 2 == 1 ? v : 0.0;
        break;
      case tone_shape::weak_fundamental:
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
    const int32_t top = std::min(count, 40);
    for (;;) {
      int32_t divisor = 0;
      int32_t kept = 0;
      std::fill(a.begin(), a.end(), 0.0);
      for (int32_t h = 1; h <= top; ++h) {
        if (random.uniform() >= 0.25) continue;
        a[static_cast<std::size_t>(h - 1)] = std::pow(10.0, -random.uniform());
        divisor = std::gcd(divisor, h);
        ++kept;
      }
      if (kept >= 2 && divisor == 1) break;
      if (top < 2) {  // room for the fundamental alone
        a[0] = 1.0;
        break;
      }
    }
  }
  return a;
}
