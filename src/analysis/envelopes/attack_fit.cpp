#include "analysis/envelopes/attack_fit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace partigen {

namespace {

// The window is read at this many points: its smoothing of a rise needs
// no finer quadrature than the frames resolve.
constexpr int window_points = 24;
// The coarse grid: this many onsets and rise lengths at most.
constexpr int coarse_onsets = 24;
constexpr double length_ratio_coarse = 1.5;

// The shape read through the window at each frame. The fall after the
// rise is exp(decay (t - onset - length)) = exp(decay t) exp(-decay
// (onset + length)): the first factor is formed once per frame and window
// point, the second once per shape tried.
class blurred_rise {
 public:
  blurred_rise(const std::vector<double>& times, double window, double decay)
      : times_(times), decay_(decay), falls_(times.size() * window_points) {
    double total = 0.0;
    for (int k = 0; k < window_points; ++k) {
      const double x = (k + 0.5) / window_points - 0.5;  // -1/2 .. 1/2 of the window
      const double w = 0.5 + 0.5 * std::cos(2.0 * std::numbers::pi * x);
      offsets_[k] = x * window;
      weights_[k] = w;
      total += w;
    }
    for (double& w : weights_) w /= total;
    // Times from the first frame's, so that neither factor overflows.
    for (std::size_t i = 0; i < times.size(); ++i)
      for (int k = 0; k < window_points; ++k)
        falls_[i * window_points + static_cast<std::size_t>(k)] =
            std::exp(decay_ * (times[i] - times.front() + offsets_[k]));
  }
  // What frame i reads of the shape, its peak 1.
  double read(const rise_fit& s, std::size_t i, double fall_scale) const {
    double sum = 0.0;
    const double* falls = &falls_[i * window_points];
    for (int k = 0; k < window_points; ++k) {
      const double from = times_[i] + offsets_[k] - s.onset;
      const double value = from <= 0.0 ? 0.0 : from < s.length ? from / s.length : falls[k] * fall_scale;
      sum += weights_[k] * value;
    }
    return sum;
  }
  double fall_scale(const rise_fit& s) const {
    return std::exp(-decay_ * (s.onset + s.length - times_.front()));
  }

 private:
  const std::vector<double>& times_;
  double decay_;
  std::vector<double> falls_;
  double offsets_[window_points] = {};
  double weights_[window_points] = {};
};

// The squared error of the best scale of the shape against the frames.
double misfit(const blurred_rise& blur, const rise_fit& s, const std::vector<double>& a) {
  double ma = 0.0;
  double mm = 0.0;
  double aa = 0.0;
  const double scale = blur.fall_scale(s);
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double m = blur.read(s, i, scale);
    ma += m * a[i];
    mm += m * m;
    aa += a[i] * a[i];
  }
  return mm > 0.0 ? aa - ma * ma / mm : std::numeric_limits<double>::infinity();
}

}  // namespace

std::optional<rise_fit> fitted_rise(const std::vector<double>& times, const std::vector<double>& amplitudes,
                                    double window, double decay, std::optional<double> onset) {
  if (times.size() < 3 || !(window > 0.0)) return std::nullopt;
  // A fall too steep for the factors to hold is no different from the
  // steepest that they hold over these frames.
  const double span = times.back() - times.front() + window;
  const blurred_rise blur(times, window, std::max(std::min(0.0, decay), -500.0 / span));
  const double earliest = onset ? *onset : times.front() - 0.5 * window;
  const double latest = onset ? *onset : times.back();
  // A coarse grid over the onset and the rise's length (from 0.2 ms to
  // the span of the frames, in even steps of its logarithm), then finer
  // and finer grids around the best.
  rise_fit best{};
  double best_error = std::numeric_limits<double>::infinity();
  double onset_step = std::max(window / 8.0, (latest - earliest) / coarse_onsets);
  double length_ratio = length_ratio_coarse;
  const double shortest = 0.0002;
  const double longest = std::max(shortest, times.back() - earliest);
  const auto consider = [&](const rise_fit& s) {
    const double error = misfit(blur, s, amplitudes);
    if (error < best_error) {
      best_error = error;
      best = s;
    }
  };
  for (double from = earliest; from <= latest; from += onset_step)
    for (double length = shortest; length <= longest; length *= length_ratio) consider({from, length});
  const int onsets = onset ? 0 : 2;
  for (int round = 0; round < 6; ++round) {
    const rise_fit centre = best;
    onset_step /= 2.0;
    length_ratio = std::sqrt(length_ratio);
    for (int i = -onsets; i <= onsets; ++i)
      for (int j = -2; j <= 2; ++j)
        consider({centre.onset + i * onset_step, std::max(shortest, centre.length * std::pow(length_ratio, j))});
  }
  if (!std::isfinite(best_error)) return std::nullopt;
  return best;
}

}  // namespace partigen
