#include "analysis/period/contour.hpp"

#include "analysis/period/lag_correlation.hpp"

#include <algorithm>
#include <cmath>

namespace partigen {

namespace period_stages {

namespace {

// The harmonic followed: one of the first three keeps within reach of its
// own frequency under a vibrato of a semitone, and is strong in most tones;
// a higher one only where all three are this far (20 dB) below it.
constexpr int32_t low_harmonics = 3;
constexpr int32_t harmonics_weighed = 8;
constexpr double low_harmonic_share = 0.01;  // of the power
constexpr double faint_share = 0.001;

// A pitch followed through a part whose periods resemble each other at
// least this much (one period with the next, each at its own length) is a
// tone whose pitch moves; noise and notes that share no period fall short.
constexpr double followed_periodicity = 0.7;
// The widest a pitch may move and still be one note's: a vibrato of a
// semitone either way spans 200 cents; a pitch that drifts further than
// a semitone over the part is changing note.
constexpr double widest_spread = 250.0;  // cents
constexpr double widest_drift = 100.0;   // cents
// The coarse period of a vibrato may be a fraction of the period, where
// the probes, each at one period, caught the pitch moving.
constexpr int most_coarse_multiple = 4;

// Samples read at once: a long part is never held whole.
constexpr int64_t block_samples = 16384;

// How far (in periods) the phase may depart from one steady pitch before the
// periods are laid out along the contour: at harmonic 32 a departure of
// 1/200 of a period turns the harmonic by under a sixth of a turn.
constexpr double moving_departure = 0.005;
// ... and how far above the measuring's own noise: a steady tone in noise
// is laid out at its one period, not along the noise.
constexpr double departure_above_noise = 8.0;

double wrapped(double angle) { return angle - 2.0 * pi * std::round(angle / (2.0 * pi)); }

// The Hann window of 2 * half + 1 taps, times the harmonic's own turn from
// the middle tap: e^(-i omega (j - half)).
struct tap_table {
  std::vector<double> re;
  std::vector<double> im;
};
tap_table taps_for(int64_t half, double omega) {
  // Both the window's cosine and the harmonic's turn advance by a fixed
  // step from tap to tap: each is a rotation of the one before, from the
  // middle tap out; the taps either side of the middle mirror each other.
  const auto size = static_cast<std::size_t>(2 * half + 1);
  tap_table t{std::vector<double>(size), std::vector<double>(size)};
  const double window_step = pi / static_cast<double>(half + 1);
  rotation window{1.0, 0.0, std::cos(window_step), std::sin(window_step)};
  rotation turn{1.0, 0.0, std::cos(omega), std::sin(omega)};
  for (int64_t j = 0; j <= half; ++j) {
    const double w = 0.5 + 0.5 * window.cos;
    t.re[static_cast<std::size_t>(half + j)] = w * turn.cos;
    t.im[static_cast<std::size_t>(half + j)] = -w * turn.sin;
    t.re[static_cast<std::size_t>(half - j)] = w * turn.cos;
    t.im[static_cast<std::size_t>(half - j)] = w * turn.sin;
    window.advance();
    turn.advance();
  }
  return t;
}

// The harmonic's phase at sample `centre` of `samples`: the window reaches
// `half` samples to either side.
struct phasor {
  double re = 0.0;
  double im = 0.0;
};
phasor measure(const sample_buffer& samples, int64_t centre, const tap_table& taps) {
  const auto half = static_cast<int64_t>(taps.re.size() / 2);
  const double* from = samples.data() + (centre - half);
  double re = 0.0;
  double im = 0.0;
  for (std::size_t j = 0; j < taps.re.size(); ++j) {
    re += from[j] * taps.re[j];
    im += from[j] * taps.im[j];
  }
  return {re, im};
}

struct harmonic_choice {
  int32_t harmonic = 1;
  int32_t divisor = 1;
  bool low_harmonics_heard = true;
};

// The harmonic to follow and, where the tone has no power to speak of
// (30 dB below the strongest) at any harmonic but those of a half or a
// third of the period, that whole fraction.
harmonic_choice harmonic_to_follow(const sample_buffer& samples, int64_t half, int64_t marks, int64_t spacing,
                                   double period) {
  const auto highest = static_cast<int32_t>(std::clamp<double>(std::floor(0.45 * period), 1.0, harmonics_weighed));
  std::vector<double> power(static_cast<std::size_t>(highest) + 1, 0.0);
  constexpr int64_t looks = 5;
  for (int32_t h = 1; h <= highest; ++h) {
    const tap_table taps = taps_for(half, 2.0 * pi * h / period);
    for (int64_t l = 0; l < looks; ++l) {
      const phasor z = measure(samples, half + (marks - 1) * (2 * l + 1) / (2 * looks) * spacing, taps);
      power[static_cast<std::size_t>(h)] += z.re * z.re + z.im * z.im;
    }
  }
  const auto strongest = [&](int32_t last) {
    int32_t best = 1;
    for (int32_t h = 2; h <= last; ++h)
      if (power[static_cast<std::size_t>(h)] > power[static_cast<std::size_t>(best)]) best = h;
    return best;
  };
  const int32_t low = strongest(std::min(low_harmonics, highest));
  const int32_t any = strongest(highest);
  harmonic_choice choice;
  choice.harmonic =
      power[static_cast<std::size_t>(low)] >= low_harmonic_share * power[static_cast<std::size_t>(any)] ? low : any;
  choice.low_harmonics_heard = false;
  for (int32_t h = 1; h <= std::min(low_harmonics, highest); ++h)
    if (power[static_cast<std::size_t>(h)] >= faint_share * power[static_cast<std::size_t>(any)])
      choice.low_harmonics_heard = true;
  for (const int32_t d : {2, 3}) {
    if (highest < 2 * d) continue;
    bool silent_between = true;
    for (int32_t h = 1; h <= highest; ++h)
      if (h % d != 0 && power[static_cast<std::size_t>(h)] >= faint_share * power[static_cast<std::size_t>(any)])
        silent_between = false;
    if (silent_between) {
      choice.divisor = d;
      break;
    }
  }
  return choice;
}

}  // namespace

std::optional<phase_track> follow_phase(const region_signal& x, region_part part, double period) {
  const int64_t half = std::max<int64_t>(2, std::llround(period));
  const int64_t spacing = std::max<int64_t>(1, std::llround(period / 2.0));
  constexpr int64_t fewest_marks = 8;
  if (part.count < 2 * half + 1 + (fewest_marks - 1) * spacing) return std::nullopt;
  const int64_t marks = (part.count - 2 * half - 1) / spacing + 1;
  // The part is read a block of marks at a time.
  const int64_t marks_per_block = std::max<int64_t>(1, (block_samples - 2 * half - 1) / spacing + 1);
  sample_buffer samples;
  const auto read_marks = [&](int64_t from, int64_t count) {
    x.copy(part.first + from * spacing, (count - 1) * spacing + 2 * half + 1, samples);
  };

  phase_track track;
  read_marks(0, std::min(marks, marks_per_block));
  const harmonic_choice choice = harmonic_to_follow(samples, half, std::min(marks, marks_per_block), spacing, period);
  track.harmonic = choice.harmonic;
  track.divisor = choice.divisor;
  track.low_harmonics_heard = choice.low_harmonics_heard;
  const double omega = 2.0 * pi * track.harmonic / period;
  const tap_table taps = taps_for(half, omega);
  track.first = part.first + half;
  track.spacing = spacing;
  track.cycles.reserve(static_cast<std::size_t>(marks));
  // The turn from one mark to the next at the followed harmonic's own
  // frequency; what the phase adds to it is the pitch moving.
  const double step = omega * static_cast<double>(spacing);
  double previous = 0.0;
  double turns = 0.0;
  for (int64_t block = 0; block < marks; block += marks_per_block) {
    const int64_t count = std::min(marks_per_block, marks - block);
    if (block > 0) read_marks(block, count);
    for (int64_t m = 0; m < count; ++m) {
      const phasor z = measure(samples, half + m * spacing, taps);
      const double phase = std::atan2(z.im, z.re);
      if (block + m > 0) turns += step + wrapped(phase - previous - step);
      previous = phase;
      track.cycles.push_back(turns / (2.0 * pi * track.harmonic));
    }
  }
  return track;
}

bool moves(const phase_track& track) {
  const track_fit& fit = track.fit;
  return fit.largest_departure > moving_departure && fit.largest_departure > departure_above_noise * fit.departure_noise;
}

track_fit fit_line(const phase_track& track) {
  // The phase against the mark's number.
  const line_fit line = least_squares_line(
      track.cycles.size(), [](std::size_t i) { return static_cast<double>(i); },
      [&](std::size_t i) { return track.cycles[i]; });
  track_fit fit;
  const double per_mark = line.slope;
  fit.slope = per_mark / static_cast<double>(track.spacing);
  fit.offset = line.mean_y - per_mark * line.mean_x;
  if (track.cycles.size() >= 2)
    fit.mean_slope = (track.cycles.back() - track.cycles.front()) /
                     static_cast<double>((static_cast<int64_t>(track.cycles.size()) - 1) * track.spacing);
  // Smoothed over five marks (two and a half periods): what is left of the
  // measuring's own noise is then far below the departure of any pitch that
  // moves enough to matter.
  std::vector<double> departure;
  for (std::size_t i = 0; i < track.cycles.size(); ++i)
    departure.push_back(track.cycles[i] - fit.offset - per_mark * static_cast<double>(i));
  // White noise of deviation d at every mark gives second differences of
  // deviation d sqrt(6), and a mean of five marks of deviation d / sqrt(5).
  double curvature = 0.0;
  for (std::size_t i = 1; i + 1 < departure.size(); ++i) {
    const double bend = departure[i - 1] - 2.0 * departure[i] + departure[i + 1];
    curvature += bend * bend;
  }
  if (departure.size() >= 3)
    fit.departure_noise = std::sqrt(curvature / static_cast<double>(departure.size() - 2) / 6.0 / 5.0);
  constexpr std::size_t reach_marks = 2;
  for (std::size_t i = reach_marks; i + reach_marks < departure.size(); ++i) {
    double sum = 0.0;
    for (std::size_t j = i - reach_marks; j <= i + reach_marks; ++j) sum += departure[j];
    fit.largest_departure = std::max(fit.largest_departure, std::fabs(sum / (2 * reach_marks + 1)));
  }
  return fit;
}

pitch_motion motion_of(const phase_track& track, const track_fit& fit, double sample_rate) {
  pitch_motion motion;
  const auto n = static_cast<int64_t>(track.cycles.size());
  const int64_t s = std::max<int64_t>(1, std::llround(0.005 * sample_rate / static_cast<double>(track.spacing)));
  if (n < 2 * s + 3 || !(fit.slope > 0.0)) return motion;
  std::vector<double> cents;
  std::vector<double> times;
  for (int64_t i = s; i + s < n; ++i) {
    const double f = (track.cycles[at(i + s)] - track.cycles[at(i - s)]) /
                     static_cast<double>(2 * s * track.spacing);
    // A track that runs backwards is no pitch: it counts as the mean.
    cents.push_back(f > 0.0 ? 1200.0 * std::log2(f / fit.slope) : 0.0);
    times.push_back(static_cast<double>(i * track.spacing) / sample_rate);
  }
  if (cents.size() < 3) return motion;
  std::vector<double> sorted = cents;
  std::sort(sorted.begin(), sorted.end());
  const auto percentile = [&](double p) { return sorted[static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1))]; };
  motion.spread_cents = percentile(0.95) - percentile(0.05);

  // The pitch less its drift, and the sinusoid of 3 to 12 Hz that explains
  // most of it.
  const auto m = static_cast<double>(cents.size());
  const line_fit line =
      least_squares_line(cents.size(), [&](std::size_t i) { return times[i]; }, [&](std::size_t i) { return cents[i]; });
  const double mt = line.mean_x;
  const double mc = line.mean_y;
  const double drift = line.slope;
  double variance = 0.0;
  for (std::size_t i = 0; i < cents.size(); ++i) {
    cents[i] -= mc + drift * (times[i] - mt);
    variance += cents[i] * cents[i];
  }
  variance /= m;
  const double duration = times.back() - times.front();
  motion.drift_cents = drift * duration;
  // The marks are evenly spaced: the sinusoid turns by the same step from
  // each to the next.
  const auto fit_at = [&](double rate, double& amplitude) {
    double c = 0.0;
    double si = 0.0;
    const double step = 2.0 * pi * rate * (times[1] - times[0]);
    const double step_re = std::cos(step);
    const double step_im = std::sin(step);
    double z_re = std::cos(2.0 * pi * rate * times[0]);
    double z_im = std::sin(2.0 * pi * rate * times[0]);
    for (const double v : cents) {
      c += v * z_re;
      si += v * z_im;
      const double re = z_re * step_re - z_im * step_im;
      z_im = z_re * step_im + z_im * step_re;
      z_re = re;
    }
    amplitude = 2.0 * std::hypot(c, si) / m;
    return variance > 0.0 ? amplitude * amplitude / 2.0 / variance : 0.0;
  };
  // Rates a quarter of a hertz apart, then a twentieth around the best.
  double best_share = 0.0;
  double best_rate = 0.0;
  double best_amplitude = 0.0;
  const auto try_rate = [&](double rate) {
    if (duration * rate < 1.5) return;
    double amplitude = 0.0;
    const double share = fit_at(rate, amplitude);
    if (share > best_share) {
      best_share = share;
      best_rate = rate;
      best_amplitude = amplitude;
    }
  };
  for (int q = 12; q <= 48; ++q) try_rate(0.25 * q);
  const double coarse = best_rate;
  if (coarse > 0.0)
    for (int f = -4; f <= 4; ++f) try_rate(coarse + 0.05 * f);
  constexpr double least_vibrato = 3.0;  // cents
  if (best_share >= 0.5 && best_amplitude >= least_vibrato) motion.vibrato_rate = best_rate;
  return motion;
}

double local_periodicity(const region_signal& x, const phase_track& track) {
  const auto n = static_cast<int64_t>(track.cycles.size());
  constexpr int64_t s = 2;  // marks to either side: about two periods
  constexpr int64_t looks = 8;
  if (n < 2 * s + 1) return 0.0;
  std::vector<double> values;
  sample_buffer window;
  for (int64_t l = 0; l < looks; ++l) {
    const int64_t i = s + (n - 2 * s - 1) * (2 * l + 1) / (2 * looks);
    const double rise = track.cycles[at(i + s)] - track.cycles[at(i - s)];
    if (!(rise > 0.0)) {
      values.push_back(0.0);
      continue;
    }
    const double period = static_cast<double>(2 * s * track.spacing) / rise;
    const int64_t width = std::max<int64_t>(1, std::llround(period));
    const int64_t from = track.first + i * track.spacing - width - reach;
    const int64_t count = 2 * width + ceil_to_int(period) + 2 * reach + 1;
    if (from < 0 || from + count > x.size()) continue;
    x.copy(from, count, window);
    values.push_back(correlation_at(window, reach, 2 * width, period));
  }
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::optional<phase_track> follow_moving_pitch(const region_signal& x, region_part part, double coarse, double longest,
                                               double sample_rate) {
  for (int m = 1; m <= most_coarse_multiple && m * coarse <= longest; ++m) {
    std::optional<phase_track> track = follow_phase(x, part, m * coarse);
    if (track && track->divisor > 1) track = follow_phase(x, part, m * coarse / track->divisor);
    if (!track || !track->low_harmonics_heard || local_periodicity(x, *track) < followed_periodicity) continue;
    track->fit = fit_line(*track);
    track->motion = motion_of(*track, track->fit, sample_rate);
    if (track->motion.spread_cents > widest_spread || std::fabs(track->motion.drift_cents) > widest_drift)
      return std::nullopt;
    if (!(track->fit.mean_slope > 0.0)) return std::nullopt;
    return track;
  }
  return std::nullopt;
}

}  // namespace period_stages

}  // namespace partigen
