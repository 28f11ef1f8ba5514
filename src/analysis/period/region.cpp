/*
 * Reads the region lazily through region_signal: each read takes samples from the source at first_
 * + from and subtracts the mean. read, smoothed and energy all write into the one mutable
 * scratch_, so a later call overwrites what an earlier one left there. outline makes one
 * block-by-block pass to find the mean and whether every sample is equal. loud_part rates fixed
 * frames with level_db and keeps the span from the first to the last frame within 30 dB of the
 * loudest.
 */
#include "analysis/period/region.hpp"

#include <algorithm>
#include <array>

namespace partigen {

namespace period_stages {

void region_signal::copy(int64_t from, int64_t count, sample_buffer& out) const {
  out.resize(at(count));
  copy(from, out);
}

void region_signal::copy(int64_t from, std::span<double> out) const {
  samples_.read(first_ + from, out);
  for (double& v : out) v -= mean_;
}

void region_signal::smoothed(int64_t from, int64_t count, sample_buffer& out) const {
  out.resize(at(count));
  // Reads two extra samples on each side, and source is offset by 2, so source[i - 2] to source[i
  // + 2] stay inside scratch_.
  read(from - 2, count + 4);
  const double* source = scratch_.data() + 2;
  for (int64_t i = 0; i < count; ++i) {
    const double centre = source[i] - mean_;
    const double near = (source[i - 1] - mean_) + (source[i + 1] - mean_);
    const double far = (source[i - 2] - mean_) + (source[i + 2] - mean_);
    // The weights sum to 16, so a constant passes unchanged: (10 + 8 - 2) / 16 = 1.
    out[at(i)] = (10.0 * centre + 4.0 * near - far) / 16.0;
  }
}

sample_buffer region_signal::window(int64_t from, int64_t count) const {
  sample_buffer out;
  copy(from, count, out);
  return out;
}

double region_signal::energy(int64_t from, int64_t count) const {
  read(from, count);
  return sums().squares_about(scratch_.data(), count, mean_);
}

void region_signal::read(int64_t from, int64_t count) const {
  scratch_.resize(at(count));
  samples_.read(first_ + from, scratch_);
}

region_outline outline(const sample_source& samples, int64_t first, int64_t n) {
  constexpr int64_t block = 1 << 12;  // a multiple of 8
  region_outline out;
  std::array<double, 8> chains{};
  sample_buffer part;
  double front = 0.0;
  for (int64_t from = 0; from < n; from += block) {
    const int64_t count = std::min(block, n - from);
    part.resize(at(count));
    samples.read(first + from, part);
    if (from == 0) front = part.front();
    // The test stops once any block differs from the first sample.
    if (out.silent) out.silent = std::all_of(part.begin(), part.end(), [&](double v) { return v == front; });
    sums().add_to_chains(part.data(), count / 8, chains.data());
    // Only the last block can leave samples past a multiple of 8, since block itself is one.
    for (int64_t i = count / 8 * 8; i < count; ++i) chains[0] += part[at(i)];  // only in the last block
  }
  // The chains must be combined in exactly this pairing for the bits to match.
  const double total = ((chains[0] + chains[4]) + (chains[1] + chains[5])) + ((chains[2] + chains[6]) + (chains[3] + chains[7]));
  out.mean = total / static_cast<double>(n);
  return out;
}

double level_db(const region_signal& x, int64_t from, int64_t count) {
  const double power = x.energy(from, count) / static_cast<double>(count);
  return power > 0.0 ? 10.0 * std::log10(power) : -400.0;
}

region_part loud_part(const region_signal& x, int64_t frame) {
  const int64_t n = x.size();
  // The last frame takes the remainder: with n = 10000 and frame = 4096 there are 2 frames, the
  // second 5904 samples long.
  const int64_t frames = std::max<int64_t>(1, n / frame);
  std::vector<double> level(at(frames));
  for (int64_t f = 0; f < frames; ++f) {
    const int64_t from = f * frame;
    level[at(f)] = level_db(x, from, f == frames - 1 ? n - from : frame);
  }
  const double top = *std::max_element(level.begin(), level.end());
  int64_t first = 0;
  while (level[at(first)] < top - 30.0) ++first;
  int64_t last = frames - 1;
  while (level[at(last)] < top - 30.0) --last;
  int64_t from = first * frame;
  int64_t to = last == frames - 1 ? n : (last + 1) * frame;
  // Its ends to a sixteenth of a frame: the first and the last frame may
  // hold silence before the tone or after it, which would otherwise have
  // the probes and the steady part begin or end in it.
  const int64_t step = std::max<int64_t>(1, frame / 16);
  // Trimming stops one step short of the first frame's end or of `to`, so the part never empties.
  const int64_t first_end = std::min(to, from + frame) - step;
  while (from < first_end && level_db(x, from, step) < top - 30.0) from += step;
  const int64_t last_start = std::max(from, to - frame) + step;
  while (to > last_start && level_db(x, to - step, step) < top - 30.0) to -= step;
  return {from, to - from};
}

}  // namespace period_stages

}  // namespace partigen
