#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace partigen {

// Multiplies `values` by the four-term Blackman-Harris window (Harris, "On
// the use of windows for harmonic analysis with the discrete Fourier
// transform", Proc. IEEE, 1978), sample t weighed at (t + 0.5) / n of it:
// side lobes 92 dB down, below any line that counts, where a Hann window's
// would count as lines of their own beside a strong one.
void apply_blackman_harris(std::span<double> values);

// The same window for frame after frame of n values: its weights formed
// once (the first (n + 1) / 2 of them; it is symmetric), then applied to
// each frame. The products are those of apply_blackman_harris.
class blackman_harris_window {
 public:
  explicit blackman_harris_window(std::size_t n);
  // `values` holds n values.
  void apply(std::span<double> values) const;

 private:
  std::vector<double> half_;
};

}  // namespace partigen
