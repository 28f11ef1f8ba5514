#pragma once

// What a Hann window lets one partial leak into the measure of another,
// and the partials' amplitudes with it taken out.

#include "analysis/complex.hpp"

#include <vector>

namespace partigen {

// The share of a sine that a Hann window spanning whole periods of it
// passes at `offset` cycles per window from the sine's own frequency: 1
// at 0, 0 at every whole offset from 2 on, sin(pi x) / (pi x (1 - x^2))
// between (F. J. Harris, "On the use of windows for harmonic analysis with
// the discrete Fourier transform", 1978). The window is symmetric about
// the frame's centre, where the phases are taken, so the share is real.
double hann_share(double offset);

// `measured[j]` is the frame's sum at ratios[j] times the fundamental,
// `periods` periods to the window. Where the partials are no harmonic
// series (a string's stretched partials), each sum holds a little of
// its neighbours; each is corrected by the neighbours' estimated
// amplitudes, twice, so that what remains is the partial's own (Jacobi's
// iteration on the window's Gram matrix, which is nearly the identity).
// Values at `also` ratios (the noise between partials) are corrected by
// the same partials. Entries with ratio 0 are left out.
void take_out_leakage(std::vector<cplx>& measured, const std::vector<double>& ratios, std::vector<cplx>& also,
                      const std::vector<double>& also_ratios, double periods);

}  // namespace partigen
