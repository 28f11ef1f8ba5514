#pragma once

// The attack of a harmonic as it was before the frames' windows smoothed
// it.

#include <cstddef>
#include <optional>
#include <vector>

namespace partigen {

// A frame's window blurs a rise shorter than itself: a low note's frames,
// a few periods long, make a 5 ms attack look like 20. The rise is
// therefore fitted through the frames around it: a straight rise from 0 at
// an onset to the peak, then the fall at `decay` (natural log of the
// amplitude per second, 0 or below), each frame reading that shape
// weighted by its Hann window `window` seconds long, by least squares
// over the onset and the rise's length. `times` and `amplitudes` are the
// frames up to a window's length past the peak, starting where the
// harmonic is still under a few percent of it. Where `onset` is given, the
// rise starts there. Empty where no rise fits.
struct rise_fit {
  double onset = 0.0;   // seconds
  double length = 0.0;  // seconds from 0 to the peak
};
std::optional<rise_fit> fitted_rise(const std::vector<double>& times, const std::vector<double>& amplitudes,
                                    double window, double decay, std::optional<double> onset = std::nullopt);

}  // namespace partigen
