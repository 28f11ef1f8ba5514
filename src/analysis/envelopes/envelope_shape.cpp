#include "analysis/envelopes/envelope_shape.hpp"

#include "analysis/envelopes/attack_fit.hpp"
#include "analysis/numeric.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>

namespace partigen {

namespace {

constexpr double heard_over_noise = 2.0;
// The lines after the peak are fitted only where the harmonic stands
// this far over the noise, with the noise's power taken out: nearer it,
// what is measured is the two together, and a release into the noise
// would look slower than it is.
constexpr double fitted_over_noise = 5.0;
constexpr double foot_share = 0.03;
constexpr double peak_share = 0.99;
constexpr std::size_t most_rise_frames = 32;
// The harmonics within this many levels (15 dB) of the strongest say
// where the note starts.
constexpr double common_onset_levels = 20.0;
// A straight rise passes from 10% to 90% of its peak in 0.8 of its length.
constexpr double rise_share = 0.8;
// 60 dB in levels: 8 levels to each doubling of amplitude.
const double sixty_db = 8.0 * std::log2(1000.0);
// The fits weigh at most this many points; a longer note is thinned
// evenly, which keeps the search for the lines' corners quadratic in a
// bounded count.
constexpr std::size_t most_fitted = 300;
// What the measuring resolves in a level: a fit closer than this is no
// better for it.
constexpr double level_resolution = 0.05;

// Sums over the points a..b-1 of the level after the peak, from which the
// squared error of a straight line or of a held level over any of them
// follows at once.
class running_sums {
 public:
  running_sums(const std::vector<double>& t, const std::vector<double>& v) : sums_(t.size() + 1) {
    for (std::size_t i = 0; i < t.size(); ++i) {
      // Times from the first point, so that the sums lose nothing to a large offset.
      const double x = t[i] - t[0];
      const sums& s = sums_[i];
      sums_[i + 1] = {s.n + 1.0, s.x + x, s.xx + x * x, s.y + v[i], s.yy + v[i] * v[i], s.xy + x * v[i]};
    }
  }
  // The squared error of the held level over points a..b-1 and the level.
  double held_error(std::size_t a, std::size_t b, double* level = nullptr) const {
    const sums s = between(a, b);
    if (level != nullptr) *level = s.y / s.n;
    return std::max(0.0, s.yy - s.y * s.y / s.n);
  }
  // The squared error of the least-squares line and its slope.
  double line_error(std::size_t a, std::size_t b, double* slope = nullptr) const {
    const sums s = between(a, b);
    const double sxx = s.xx - s.x * s.x / s.n;
    const double sxy = s.xy - s.x * s.y / s.n;
    const double syy = s.yy - s.y * s.y / s.n;
    const double k = sxx > 0.0 ? sxy / sxx : 0.0;
    if (slope != nullptr) *slope = k;
    return std::max(0.0, syy - k * sxy);
  }

 private:
  struct sums {
    double n = 0, x = 0, xx = 0, y = 0, yy = 0, xy = 0;
  };
  sums between(std::size_t a, std::size_t b) const {
    const sums& hi = sums_[b];
    const sums& lo = sums_[a];
    return {hi.n - lo.n, hi.x - lo.x, hi.xx - lo.xx, hi.y - lo.y, hi.yy - lo.yy, hi.xy - lo.xy};
  }
  std::vector<sums> sums_;
};

// The level after the peak as a decay line, a held level and a release
// line, each left out where it does not earn its parameters.
struct after_peak {
  double decay = 0.0;
  std::optional<double> sustain;
  std::optional<double> release;
};

after_peak fit_after_peak(const std::vector<double>& t, const std::vector<double>& v) {
  after_peak out;
  const std::size_t n = t.size();
  if (n < 2) return out;
  const running_sums sums(t, v);
  if (n < 4) {
    sums.line_error(0, n, &out.decay);
    return out;
  }
  const double count = static_cast<double>(n);
  const auto criterion = [&](double error, int parameters) {
    const double floor = level_resolution * level_resolution;
    return count * std::log(std::max(error / count, floor)) + parameters * std::log(count);
  };
  // The models: which of decay (D), held (S) and release (R) lines there
  // are, and where their corners lie.
  enum class model { d, s, ds, dr, sr, dsr };
  model best = model::d;
  std::size_t corner1 = n;
  std::size_t corner2 = n;
  double best_score = criterion(sums.line_error(0, n), 2);
  const auto consider = [&](double error, int parameters, model which, std::size_t j, std::size_t k) {
    const double score = criterion(error, parameters);
    if (score < best_score) {
      best_score = score;
      best = which;
      corner1 = j;
      corner2 = k;
    }
  };
  consider(sums.held_error(0, n), 1, model::s, 0, n);
  // A line takes three points at least, a held level two.
  for (std::size_t j = 3; j + 2 <= n; ++j) {
    consider(sums.line_error(0, j) + sums.held_error(j, n), 4, model::ds, j, n);
    if (n - j >= 3) consider(sums.line_error(0, j) + sums.line_error(j, n), 5, model::dr, j, j);
  }
  for (std::size_t k = 2; k + 3 <= n; ++k) consider(sums.held_error(0, k) + sums.line_error(k, n), 4, model::sr, 0, k);
  for (std::size_t j = 3; j + 5 <= n; ++j) {
    const double decay = sums.line_error(0, j);
    for (std::size_t k = j + 2; k + 3 <= n; ++k)
      consider(decay + sums.held_error(j, k) + sums.line_error(k, n), 7, model::dsr, j, k);
  }
  if (best == model::d || best == model::ds || best == model::dr || best == model::dsr)
    sums.line_error(0, corner1, &out.decay);
  if (best == model::s || best == model::ds || best == model::sr || best == model::dsr) {
    double level = 0.0;
    sums.held_error(corner1, corner2, &level);
    out.sustain = level;
  }
  if (best == model::dr || best == model::sr || best == model::dsr) {
    double slope = 0.0;
    sums.line_error(corner2, n, &slope);
    if (slope < 0.0) out.release = sixty_db / -slope;
  }
  return out;
}

// A harmonic's envelope, and the frame of its peak.
struct shaped {
  harmonic_envelope envelope;
  std::size_t peak = 0;
};

shaped shape_one(const std::vector<double>& a, const std::vector<double>& noise, double strongest, double hop,
                 double first_time) {
  shaped found;
  harmonic_envelope& out = found.envelope;
  std::vector<bool> heard(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) heard[i] = a[i] > 0.0 && a[i] >= heard_over_noise * std::sqrt(noise[i]);
  std::size_t loudest = a.size();
  for (std::size_t i = 0; i < a.size(); ++i)
    if (heard[i] && (loudest == a.size() || a[i] > a[loudest])) loudest = i;
  if (loudest == a.size()) return found;
  // A held level's frames differ by little more than rounding: its peak
  // is where it first comes that near the loudest.
  std::size_t peak = 0;
  while (!(heard[peak] && a[peak] >= peak_share * a[loudest])) ++peak;
  out.heard = true;
  out.peak_time = first_time + static_cast<double>(peak) * hop;
  out.peak_level = envelope_level(a[peak], strongest);
  found.peak = peak;

  std::vector<double> t;
  std::vector<double> v;
  std::vector<std::size_t> clear;
  for (std::size_t i = peak; i < a.size(); ++i)
    if (a[i] > 0.0 && a[i] >= fitted_over_noise * std::sqrt(noise[i])) clear.push_back(i);
  const std::size_t stride = (clear.size() + most_fitted - 1) / most_fitted;
  for (std::size_t k = 0; k < clear.size(); k += stride) {
    const std::size_t i = clear[k];
    t.push_back(first_time + static_cast<double>(i) * hop);
    // Not held at 0 as the scale is: a release that falls under it goes on
    // falling along its line.
    v.push_back(8.0 * std::log2(std::sqrt(a[i] * a[i] - noise[i]) / strongest) + 127.0);
  }
  const after_peak fitted = fit_after_peak(t, v);
  out.decay = fitted.decay;
  out.sustain = fitted.sustain;
  out.release = fitted.release;
  return found;
}

// The frames of a harmonic's rise: from where it was still under 3% of
// its peak to a window's length past the peak; none where the note starts
// louder.
struct rise_frames {
  std::vector<double> times;
  std::vector<double> amplitudes;
  double window = 0.0;
  double fall = 0.0;  // the decay after the peak, in natural log of the amplitude per second
};

std::optional<rise_frames> frames_of_rise(const std::vector<double>& a, const shaped& shape, double hop,
                                          double first_time, const std::vector<double>& windows) {
  if (!shape.envelope.heard) return std::nullopt;
  const std::size_t peak = shape.peak;
  std::size_t foot = peak;
  while (foot > 0 && a[foot] > foot_share * a[peak]) --foot;
  if (a[foot] > foot_share * a[peak]) return std::nullopt;
  rise_frames out;
  out.window = windows[peak];
  out.fall = shape.envelope.decay * std::numbers::ln2 / 8.0;
  const std::size_t past = std::min(a.size() - 1, peak + static_cast<std::size_t>(std::ceil(out.window / hop)));
  // A long swell is thinned evenly: the windows blur it the less.
  const std::size_t step = (past - foot) / most_rise_frames + 1;
  for (std::size_t i = foot; i <= past; i += step) {
    out.times.push_back(first_time + static_cast<double>(i) * hop);
    out.amplitudes.push_back(a[i]);
  }
  return out;
}

}  // namespace

std::vector<harmonic_envelope> shape_envelopes(const std::vector<envelope_frame>& frames,
                                               const std::vector<std::vector<double>>& noise, double strongest,
                                               double hop_seconds, double first_time,
                                               const std::vector<double>& windows) {
  std::vector<harmonic_envelope> out;
  if (frames.empty()) return out;
  const std::size_t harmonics = frames.front().magnitude.size();
  const std::size_t count = frames.size();
  std::vector<double> a(count);
  std::vector<double> beside(count);
  std::vector<double> noise_power(count);
  std::vector<std::optional<rise_frames>> rises;
  std::vector<std::optional<rise_fit>> fits;
  for (std::size_t h = 1; h <= harmonics; ++h) {
    for (std::size_t i = 0; i < count; ++i) {
      a[i] = frames[i].magnitude[h - 1];
      const double below = noise[i][h - 1];
      const double above = noise[i][h];
      beside[i] = 0.5 * (below * below + above * above);
    }
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t from = i >= 2 ? i - 2 : 0;
      const std::size_t to = std::min(count - 1, i + 2);
      double power = 0.0;
      for (std::size_t j = from; j <= to; ++j) power += beside[j];
      power /= static_cast<double>(to - from + 1);
      noise_power[i] = power;
    }
    const shaped one = shape_one(a, noise_power, strongest, hop_seconds, first_time);
    out.push_back(one.envelope);
    rises.push_back(frames_of_rise(a, one, hop_seconds, first_time, windows));
    fits.push_back(rises.back() ? fitted_rise(rises.back()->times, rises.back()->amplitudes, rises.back()->window,
                                              rises.back()->fall)
                                : std::nullopt);
  }
  // A rise much shorter than a frame's window leaves its onset and its
  // length hard to tell apart; the note's strongest harmonics agree on
  // where it starts, and each harmonic whose own fit puts its onset near
  // theirs is fitted again from there.
  std::vector<double> onsets;
  for (std::size_t h = 0; h < out.size(); ++h)
    if (fits[h] && out[h].peak_level >= 127.0 - common_onset_levels) onsets.push_back(fits[h]->onset);
  const std::optional<double> common =
      onsets.empty() ? std::nullopt : std::optional<double>(upper_median(onsets));
  for (std::size_t h = 0; h < out.size(); ++h) {
    if (!fits[h]) continue;
    rise_fit fit = *fits[h];
    if (common && std::fabs(fit.onset - *common) <= 0.5 * rises[h]->window) {
      if (const std::optional<rise_fit> again = fitted_rise(rises[h]->times, rises[h]->amplitudes, rises[h]->window,
                                                            rises[h]->fall, *common))
        fit = *again;
    }
    out[h].attack = rise_share * fit.length;
    out[h].peak_time = fit.onset + fit.length;
  }
  return out;
}

}  // namespace partigen
