#include "analysis/real_transform.hpp"

#include "analysis/fft.hpp"

#include <cmath>
#include <numbers>

namespace partigen {

void real_transform::forward(std::span<const double> values) {
  const auto n = static_cast<int32_t>(values.size());
  const int32_t half = n / 2;
  if (n != n_) {
    n_ = n;
    data_.resize(static_cast<std::size_t>(half));
    other_.resize(static_cast<std::size_t>(half));
    const double step = 2.0 * std::numbers::pi / static_cast<double>(n);
    step_cos_ = std::cos(step);
    step_sin_ = -std::sin(step);
  }
  for (int32_t m = 0; m < half; ++m) data_[static_cast<std::size_t>(m)] = {values[static_cast<std::size_t>(2 * m)], values[static_cast<std::size_t>(2 * m + 1)]};
  packed_ = fft(data_.data(), other_.data(), half);
}

}  // namespace partigen
