#pragma once
// One period of a tone beside what its analysis explains, for a picture:
// where the analysis is right, the two lie on each other, and where they
// differ is what the harmonics do not explain.

#include <span>
#include <vector>

namespace partigen {

struct fitted_period {
  std::vector<double> input;      // the period less its mean; samples that are not finite count as 0
  std::vector<double> harmonics;  // the same samples of the harmonics fitted to it
};

// Harmonics h = 1.. of one period of n samples, harmonic h with the
// magnitude magnitudes[h - 1] relative to the others (as the analysis
// measured them) and the phase the period itself has at h, scaled together
// by least squares to the period less its mean. Only harmonics below n / 2
// take part: the others mirror them in n samples, and at n / 2 a phase
// cannot be told from a sign. A harmonic the period does not hold at all
// is left out.
fitted_period fit_harmonics(std::span<const double> period, std::span<const double> magnitudes);

}  // namespace partigen
