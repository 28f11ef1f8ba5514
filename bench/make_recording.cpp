// Writes the long recording that bench/run.sh times `--auto` on: a
// sawtooth at 196.3 Hz, 48000 frames per second, two channels of 24-bit
// PCM, with an 80 ms attack, a 300 ms release and white noise 40 dB below
// the tone (drawn afresh for each channel), made by the tone maker of the
// tests.
//
// usage: partigen_make_recording OUT.wav [seconds]     (default 10)
#include "support/tone.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::vector<double> channel(double seconds, uint64_t seed) {
  tone_random random(5);
  tone_recipe recipe = shaped_recipe(tone_shape::sawtooth, 48000.0, 196.3, random);
  recipe.seconds = seconds;
  recipe.attack = 0.08;
  recipe.release = 0.3;
  recipe.snr_db = 40.0;
  recipe.seed = seed;
  return make_tone(recipe);
}

// Little-endian, `bytes` bytes of `value` from out[at] on.
void put(uint8_t* out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s OUT.wav [seconds]\n", argv[0]);
    return 2;
  }
  const double seconds = argc == 3 ? std::atof(argv[2]) : 10.0;
  if (!(seconds > 0.0 && seconds <= 600.0)) {
    std::fprintf(stderr, "seconds: from above 0 to 600\n");
    return 2;
  }
  const std::vector<double> left = channel(seconds, 1);
  const std::vector<double> right = channel(seconds, 2);
  const auto frames = static_cast<uint32_t>(left.size());
  const uint32_t data_bytes = frames * 2 * 3;

  std::vector<uint8_t> file(44 + std::size_t{data_bytes});
  uint8_t* header = file.data();
  std::memcpy(header, "RIFF", 4);
  put(header + 4, 36 + data_bytes, 4);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  put(header + 16, 16, 4);
  put(header + 20, 1, 2);              // PCM
  put(header + 22, 2, 2);              // channels
  put(header + 24, 48000, 4);          // frames per second
  put(header + 28, 48000 * 2 * 3, 4);  // bytes per second
  put(header + 32, 2 * 3, 2);          // bytes per frame
  put(header + 34, 24, 2);             // bits per sample
  std::memcpy(header + 36, "data", 4);
  put(header + 40, data_bytes, 4);
  // The tone peaks near 1.9: about 12 dB below full scale.
  constexpr double scale = 0.125 * 8388608.0;
  uint8_t* sample = file.data() + 44;
  for (uint32_t i = 0; i < frames; ++i) {
    for (const double v : {left[i], right[i]}) {
      const double clipped = std::fmax(-8388608.0, std::fmin(8388607.0, std::round(v * scale)));
      put(sample, static_cast<uint32_t>(static_cast<int32_t>(clipped)), 3);
      sample += 3;
    }
  }

  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  if (std::fclose(out) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
