#pragma once

#include <cstdint>
#include <span>

namespace partigen {

// Band-limited interpolation between the samples of a recording: a
// Kaiser-windowed sinc reaching interpolation_reach samples to each side.
// A sinusoid up to 0.45 of the sample rate comes out within about 1e-5 of
// its amplitude; above that the error grows quickly (about 0.5% at 0.46,
// 5% at 0.47, 20% at 0.48 of the sample rate). The weights of every
// position add up to 1, so a constant passes unchanged, and at a whole
// sample the value is that sample.
inline constexpr int32_t interpolation_reach = 32;

// The value at position t uses samples floor(t) - interpolation_reach + 1
// .. floor(t) + interpolation_reach.
inline constexpr int32_t interpolation_taps = 2 * interpolation_reach;

// The weights are tabled for this many positions per sample, each row
// exact; a position in between blends its two neighbouring rows linearly.
// A quantity formed with the weights is therefore exact at the tabled
// positions and linear in each weight between them, so its maximum falls
// on a tabled position unless it is found from those alone.
inline constexpr int32_t interpolation_phases = 512;

// The weights of the samples floor(t) - interpolation_reach + 1 .. floor(t)
// + interpolation_reach for a position t whose fractional part is
// `fraction` (0 <= fraction < 1).
void interpolation_weights(double fraction, double* weights);

// The value of the band-limited signal through `samples` at position t
// (in samples from samples[0]). Every sample the value uses must lie in
// the span.
double interpolate(std::span<const double> samples, double t);

// out[j] = interpolate(samples, start + j * step) for every j: resampling
// onto a grid of spacing `step`. Meant for step <= 1 (never fewer points
// than the original rate gives); a larger step would fold what lies above
// the new half-rate back onto lower frequencies.
void resample(std::span<const double> samples, double start, double step, std::span<double> out);

// The same for samples of which samples[0] is sample `origin`: positions
// count from sample 0 all the same, so a stretch read out of a long
// recording gives the values the whole recording would.
void resample(std::span<const double> samples, int64_t origin, double start, double step, std::span<double> out);

}  // namespace partigen
