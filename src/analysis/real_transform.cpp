#include "analysis/real_transform.hpp"

#include "analysis/fft.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace partigen {

std::span<double> real_transform::values_room(int32_t n) {
  const int32_t half = n / 2;
  if (n != n_) {
    n_ = n;
    // Resized from empty, so that a longer transform's block never holds
    // a copy of the last one's values, nor the heap both at once.
    room_.clear();
    room_.shrink_to_fit();
    room_.resize(2 * static_cast<std::size_t>(half));
    data_ = room_.data();
    other_ = room_.data() + half;
    const double step = 2.0 * std::numbers::pi / static_cast<double>(n);
    step_cos_ = std::cos(step);
    step_sin_ = -std::sin(step);
  }
  // Value 2m is the real part of entry m and value 2m + 1 its imaginary
  // part: the values laid out as they are packed.
  static_assert(sizeof(cplx) == 2 * sizeof(double));
  return {reinterpret_cast<double*>(data_), static_cast<std::size_t>(2 * half)};
}

void real_transform::forward_in_place() { packed_ = fft(data_, other_, n_ / 2); }

std::span<double> real_transform::spare_room() {
  cplx* spare = packed_ == data_ ? other_ : data_;
  return {reinterpret_cast<double*>(spare), 2 * static_cast<std::size_t>(n_ / 2)};
}

void real_transform::forward(std::span<const double> values) {
  const std::span<double> room = values_room(static_cast<int32_t>(values.size()));
  std::copy(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(room.size()), room.begin());
  forward_in_place();
}

}  // namespace partigen
