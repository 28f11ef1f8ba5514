#include "analysis/notes/decimated_samples.hpp"

#include "analysis/numeric.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace partigen {

namespace {

// The filter passes up to 0.45 of the lower rate's half and holds 32 taps
// for each step of the factor: a Blackman-windowed sinc, whose own
// transition lets little through above the lower rate's half.
constexpr double passed_share = 0.9;
constexpr int32_t taps_per_step = 32;

}  // namespace

decimated_samples::decimated_samples(const sample_source& samples, int64_t first, int64_t last, int32_t factor)
    : samples_(samples), first_(first), last_(last), factor_(std::max(factor, 1)) {
  size_ = last >= first ? (last - first) / factor_ + 1 : 0;
  const int32_t half = taps_per_step * factor_ / 2;
  const double cutoff = passed_share * 0.5 / static_cast<double>(factor_);  // cycles per sample of the recording
  taps_.resize(at(2 * half + 1));
  double sum = 0.0;
  for (int32_t k = -half; k <= half; ++k) {
    const double x = 2.0 * cutoff * static_cast<double>(k);
    const double sinc = k == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
    const double phase = std::numbers::pi * static_cast<double>(k + half) / static_cast<double>(half);
    const double blackman = 0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2.0 * phase);
    taps_[at(k + half)] = sinc * blackman;
    sum += taps_[at(k + half)];
  }
  for (double& t : taps_) t /= sum;
}

void decimated_samples::read(int64_t first, std::span<double> out) const {
  if (out.empty()) return;
  const auto half = static_cast<int64_t>(taps_.size() / 2);
  const int64_t from = first_ + first * factor_ - half;
  const int64_t to = first_ + (first + static_cast<int64_t>(out.size()) - 1) * factor_ + half;
  std::vector<double> x(at(to - from + 1), 0.0);
  const int64_t read_from = std::max(from, first_);
  const int64_t read_to = std::min(to, last_);
  if (read_to >= read_from)
    samples_.read(read_from, std::span<double>(x.data() + (read_from - from), at(read_to - read_from + 1)));
  for (std::size_t j = 0; j < out.size(); ++j) {
    const double* window = x.data() + static_cast<std::ptrdiff_t>(j) * factor_;
    double sum = 0.0;
    for (std::size_t k = 0; k < taps_.size(); ++k) sum += taps_[k] * window[k];
    out[j] = sum;
  }
}

}  // namespace partigen
