#include "analysis/envelopes.hpp"

#include "analysis/envelopes/envelope_shape.hpp"
#include "analysis/envelopes/leakage.hpp"
#include "analysis/envelopes/partial_sum.hpp"
#include "analysis/level_scale.hpp"
#include "analysis/numeric.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace partigen {

namespace {

// A pitch is followed into a frame where its reference harmonic stands
// this far over the noise beside it (in amplitude, about 10 dB), and
// moves at most this far from the frame before (a semitone in 5 ms is
// faster than any vibrato or glide a note holds).
constexpr double followed_over_noise = 3.0;
constexpr double largest_step = 0.06;

double magnitude(cplx value) { return std::hypot(value.re, value.im); }

// Partial h's frequency over the fundamental's: as the reading measured
// it, or h.
double ratio_of(const tone_reading& reading, int32_t h) {
  if (h >= 1 && h < static_cast<int32_t>(reading.ratios.size())) return reading.ratios[at(h)];
  return h;
}

// The strongest of the three lowest harmonics: its phase follows the pitch.
int32_t reference_harmonic(const tone_reading& reading) {
  int32_t best = 1;
  for (int32_t h = 2; h <= 3; ++h)
    if (reading.harmonics.harmonic(h) > reading.harmonics.harmonic(best)) best = h;
  return best;
}

struct pitch_follower {
  const sample_source& samples;
  int64_t first;
  int64_t last;
  int32_t harmonic;
  double ratio;

  // The fundamental at `centre` from the phase the reference harmonic
  // gains over one period, starting from `guess` (cycles per sample);
  // empty where the harmonic does not stand over the noise or the pitch
  // leaps.
  std::optional<double> follow(double centre, double guess) const {
    double frequency = guess;
    for (int pass = 0; pass < 2; ++pass) {
      const double period = 1.0 / frequency;
      const double length = periods_per_frame * period;
      const local_pitch held{frequency, 0.0};
      const weighted_frame before(samples, first, last, centre - 0.5 * period, length);
      const weighted_frame after(samples, first, last, centre + 0.5 * period, length);
      const cplx a = before.partial(ratio, held);
      const cplx b = after.partial(ratio, held);
      // b conj(a): the phase gained over one period beyond ratio whole turns.
      const double gained = std::atan2(b.im * a.re - b.re * a.im, b.re * a.re + b.im * a.im);
      const double wanted = std::remainder(2.0 * std::numbers::pi * ratio, 2.0 * std::numbers::pi);
      const double off = std::remainder(gained - wanted, 2.0 * std::numbers::pi);
      frequency += off / (2.0 * std::numbers::pi * ratio * period);
      if (!(frequency > 0.0) || frequency >= 0.5 / ratio) return std::nullopt;
    }
    const double length = periods_per_frame / frequency;
    const weighted_frame frame(samples, first, last, centre, length);
    const local_pitch held{frequency, 0.0};
    const double around[3] = {ratio, ratio - 0.5, ratio + 0.5};
    cplx sums[3];
    frame.partials(around, held, sums);
    const double heard = magnitude(sums[0]);
    const double below = magnitude(sums[1]);
    const double above = magnitude(sums[2]);
    const double noise = std::sqrt(0.5 * (below * below + above * above));
    if (!(heard > followed_over_noise * noise) || std::fabs(frequency / guess - 1.0) > largest_step) return std::nullopt;
    return frequency;
  }
};

}  // namespace

double envelope_level(double magnitude, double strongest) {
  if (!(magnitude > 0.0) || !(strongest > 0.0)) return 0.0;
  return std::max(0.0, 8.0 * std::log2(magnitude / strongest) + 127.0);
}

int envelope_table_level(double magnitude, double strongest) {
  return strongest > 0.0 ? level_for_ratio(magnitude / strongest) : 0;
}

harmonic_envelopes follow_harmonics(const sample_source& samples, double sample_rate, int64_t first, int64_t last,
                                    const tone_reading& reading, int32_t harmonics) {
  harmonic_envelopes out;
  if (last < first || harmonics < 1 || !(reading.taken.period > 0.0)) return out;
  const auto hop = std::max<int64_t>(1, static_cast<int64_t>(std::floor(envelope_hop * sample_rate)));
  const int64_t count = (last - first) / hop + 1;
  out.frames.resize(at(count));
  for (int64_t i = 0; i < count; ++i) out.frames[at(i)].centre = first + i * hop;

  // The pitch, followed out both ways from the middle of the periods read.
  const int32_t reference = reference_harmonic(reading);
  const pitch_follower follower{samples, first, last, reference, ratio_of(reading, reference)};
  const double middle = 0.5 * (reading.taken.first + reading.taken.end);
  const int64_t start = std::clamp<int64_t>(std::llround((middle - static_cast<double>(first)) / static_cast<double>(hop)), 0, count - 1);
  std::vector<std::optional<double>> pitch(at(count));
  const double read = 1.0 / reading.taken.period;
  for (const int64_t direction : {int64_t{1}, int64_t{-1}}) {
    double guess = read;
    for (int64_t i = direction > 0 ? start : start - 1; i >= 0 && i < count; i += direction) {
      pitch[at(i)] = follower.follow(static_cast<double>(out.frames[at(i)].centre), guess);
      if (pitch[at(i)]) guess = *pitch[at(i)];
    }
  }

  // Frames the pitch was not followed into are read at the nearest pitch
  // that was (the one read where none was).
  std::vector<int64_t> before(at(count), -1);
  std::vector<int64_t> after(at(count), count);
  for (int64_t i = 0; i < count; ++i) before[at(i)] = pitch[at(i)] ? i : i > 0 ? before[at(i - 1)] : -1;
  for (int64_t i = count - 1; i >= 0; --i) after[at(i)] = pitch[at(i)] ? i : i + 1 < count ? after[at(i + 1)] : count;
  std::vector<local_pitch> laid(at(count), local_pitch{read, 0.0});
  for (int64_t i = 0; i < count; ++i) {
    const int64_t b = before[at(i)];
    const int64_t a = after[at(i)];
    if (b >= 0 && (a == count || i - b <= a - i)) laid[at(i)].frequency = *pitch[at(b)];
    else if (a < count) laid[at(i)].frequency = *pitch[at(a)];
  }
  for (int64_t i = 1; i + 1 < count; ++i) {
    if (pitch[at(i - 1)] && pitch[at(i)] && pitch[at(i + 1)])
      laid[at(i)].slope = (*pitch[at(i + 1)] - *pitch[at(i - 1)]) / static_cast<double>(2 * hop);
  }

  // Every harmonic in every frame, and the noise between the partials.
  std::vector<double> ratios(at(harmonics) + 2);
  for (int32_t h = 1; h <= harmonics + 1; ++h) ratios[at(h)] = ratio_of(reading, h);
  std::vector<std::vector<double>> noise(at(count));
  std::vector<double> windows(at(count));
  for (int64_t i = 0; i < count; ++i) {
    envelope_frame& frame = out.frames[at(i)];
    const local_pitch along = laid[at(i)];
    if (pitch[at(i)]) frame.frequency = *pitch[at(i)] * sample_rate;
    const weighted_frame weighted(samples, first, last, static_cast<double>(frame.centre),
                                  periods_per_frame / along.frequency);
    frame.magnitude.assign(at(harmonics), 0.0);
    windows[at(i)] = periods_per_frame / (along.frequency * sample_rate);
    // The partials below half the rate, and the gaps between them, summed
    // together.
    std::vector<double> gap_ratios;
    std::vector<double> partial_ratios;
    for (int32_t h = 0; h <= harmonics; ++h) {
      const double gap = 0.5 * (ratios[at(h)] + ratios[at(h + 1)]);
      gap_ratios.push_back(gap * along.frequency < 0.5 ? gap : 0.0);
      if (h >= 1) partial_ratios.push_back(ratios[at(h)] * along.frequency < 0.5 ? ratios[at(h)] : 0.0);
    }
    std::vector<double> every = gap_ratios;
    every.insert(every.end(), partial_ratios.begin(), partial_ratios.end());
    std::vector<cplx> sums(every.size());
    weighted.partials(every, along, sums);
    for (std::size_t k = 0; k < every.size(); ++k)
      if (!(every[k] > 0.0)) sums[k] = {0.0, 0.0};
    std::vector<cplx> gaps(sums.begin(), sums.begin() + static_cast<std::ptrdiff_t>(gap_ratios.size()));
    std::vector<cplx> partials(sums.begin() + static_cast<std::ptrdiff_t>(gap_ratios.size()), sums.end());
    take_out_leakage(partials, partial_ratios, gaps, gap_ratios, periods_per_frame);
    std::vector<double>& between = noise[at(i)];
    between.assign(at(harmonics) + 1, 0.0);
    for (int32_t h = 0; h <= harmonics; ++h) {
      if (gap_ratios[at(h)] > 0.0) between[at(h)] = magnitude(gaps[at(h)]);
      if (h >= 1) {
        frame.magnitude[at(h - 1)] = magnitude(partials[at(h - 1)]);
        out.strongest = std::max(out.strongest, frame.magnitude[at(h - 1)]);
      }
    }
  }
  out.harmonics = shape_envelopes(out.frames, noise, out.strongest, static_cast<double>(hop) / sample_rate,
                                  static_cast<double>(first) / sample_rate, windows);
  return out;
}

}  // namespace partigen
