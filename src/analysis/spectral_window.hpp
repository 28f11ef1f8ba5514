#pragma once

#include <span>

namespace partigen {

// Multiplies `values` by the four-term Blackman-Harris window (Harris, "On
// the use of windows for harmonic analysis with the discrete Fourier
// transform", Proc. IEEE, 1978), sample t weighed at (t + 0.5) / n of it:
// side lobes 92 dB down, below any line that counts, where a Hann window's
// would count as lines of their own beside a strong one.
void apply_blackman_harris(std::span<double> values);

}  // namespace partigen
