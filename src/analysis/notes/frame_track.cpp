#include "analysis/notes/frame_track.hpp"

#include "analysis/notes/decimated_samples.hpp"

#include "analysis/complex.hpp"
#include "analysis/fft.hpp"
#include "analysis/numeric.hpp"
#include "analysis/transform_length.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace partigen {

namespace {

// The region read forwards a block at a time, so that the frames, whose
// windows overlap many times over, decode each sample about once and a
// long recording is never held whole.
class forward_reader {
 public:
  forward_reader(const sample_source& samples, int64_t first, int64_t last, int64_t block)
      : samples_(samples), first_(first), last_(last), block_(block) {}

  // Samples from .. from + count - 1, zero outside the region; `from`
  // never goes back.
  const double* window(int64_t from, int64_t count) {
    if (from < start_ || from + count > start_ + static_cast<int64_t>(buffer_.size())) fill(from, count);
    return buffer_.data() + (from - start_);
  }

 private:
  void fill(int64_t from, int64_t count) {
    const int64_t size = std::max(count, block_);
    std::vector<double> next(partigen::at(size), 0.0);
    const int64_t kept_end = start_ + static_cast<int64_t>(buffer_.size());
    int64_t filled = from;
    if (from >= start_ && from < kept_end) {
      std::copy(buffer_.begin() + (from - start_), buffer_.end(), next.begin());
      filled = kept_end;
    }
    const int64_t read_from = std::max(filled, first_);
    const int64_t read_to = std::min(from + size - 1, last_);
    if (read_to >= read_from) {
      samples_.read(read_from, std::span<double>(next.data() + (read_from - from), partigen::at(read_to - read_from + 1)));
    }
    buffer_ = std::move(next);
    start_ = from;
  }

  const sample_source& samples_;
  int64_t first_;
  int64_t last_;
  int64_t block_;
  int64_t start_ = 0;
  std::vector<double> buffer_;
};

// A dip of the normalised difference under this is taken as the period
// even where a longer lag dips further (the first clear repetition, not a
// multiple of it), as YIN does.
constexpr double clear_dip = 0.15;
// The halves of a frame's window differ by more than 10 dB.
constexpr double lopsided = 0.1;

// The levels of a frame, from the samples x[w - half .. w + half) around
// its centre (x holds 2w), less their own mean: the window's mean would
// leave a silence between two notes looking as loud as the notes' offset.
void measure_levels(const double* x, int64_t w, int64_t half, track_frame& out) {
  const int64_t near_from = std::max<int64_t>(w - half, 0);
  const int64_t near_to = std::min<int64_t>(w + half, 2 * w);
  const auto near_count = static_cast<double>(near_to - near_from);
  double near_mean = 0.0;
  for (int64_t j = near_from; j < near_to; ++j) near_mean += x[j];
  near_mean /= near_count;
  double near = 0.0;
  for (int64_t j = near_from; j < near_to; ++j) near += (x[j] - near_mean) * (x[j] - near_mean);
  double bright = 0.0;
  for (int64_t j = std::max<int64_t>(near_from, 1); j < near_to; ++j) {
    const double step = x[j] - x[j - 1];
    bright += step * step;
  }
  near /= near_count;
  bright /= near_count;
  out.level_db = near > 1e-30 ? 10.0 * std::log10(near) : -300.0;
  out.bright_db = bright > 1e-30 ? 10.0 * std::log10(bright) : -300.0;
}

}  // namespace

frame_track track_frames(const sample_source& samples, int64_t first, int64_t last, int64_t hop,
                         int64_t longest_period, int32_t decimation) {
  frame_track track;
  track.first = first;
  track.hop = std::max<int64_t>(hop, 1);
  track.longest_period = std::max<int64_t>(longest_period, 4);
  if (last < first) return track;
  const int64_t full_w = track.longest_period;
  // The pitch is read at the lower rate, the levels at the recording's.
  const int32_t factor = std::max(decimation, 1);
  std::optional<decimated_samples> lower;
  if (factor > 1) lower.emplace(samples, first, last, factor);
  const int64_t w = std::max<int64_t>(4, (full_w + factor - 1) / factor);
  // a = the first w samples of the frame's 2w, b = all 2w: their linear
  // correlation at lags 0..w fits a circular one of 2w.
  const int32_t n = cheap_length_from(static_cast<int32_t>(2 * w), 1 << 24);
  std::vector<cplx> data(at(n));
  std::vector<cplx> other(at(n));
  std::vector<cplx> product(at(n));
  std::vector<double> frame(at(2 * w));
  std::vector<double> squares(at(2 * w + 1));
  std::vector<double> normalised(at(w + 1));
  forward_reader reader(samples, first, last, std::max<int64_t>(1 << 16, 4 * full_w));
  std::optional<forward_reader> lower_reader;
  if (lower) lower_reader.emplace(*lower, 0, lower->size() - 1, std::max<int64_t>(1 << 15, 4 * w));
  const int64_t count = (last - first) / track.hop + 1;
  track.frames.resize(at(count));
  for (int64_t i = 0; i < count; ++i) {
    const int64_t centre = first + i * track.hop;
    const double* x = reader.window(centre - full_w, 2 * full_w);
    const double* y = x;
    if (lower_reader) {
      const int64_t lower_centre = (i * track.hop + factor / 2) / factor;
      y = lower_reader->window(lower_centre - w, 2 * w);
    }
    double mean = 0.0;
    for (int64_t j = 0; j < 2 * w; ++j) mean += y[j];
    mean /= static_cast<double>(2 * w);
    for (int64_t j = 0; j < 2 * w; ++j) frame[at(j)] = y[j] - mean;
    track_frame& out = track.frames[at(i)];


    squares[0] = 0.0;
    for (int64_t j = 0; j < 2 * w; ++j) squares[at(j + 1)] = squares[at(j)] + frame[at(j)] * frame[at(j)];
    // A window half in silence (the frame just before an onset, or after
    // the end) repeats trivially where it is silent: no pitch is read there.
    const double earlier = squares[at(w)];
    const double later = squares[at(2 * w)] - earlier;
    if (!(earlier > 0.0 && later > 0.0) || std::min(earlier, later) < lopsided * std::max(earlier, later)) {
      measure_levels(x, full_w, track.hop, out);
      continue;
    }
    for (int64_t j = 0; j < n; ++j) {
      const double b = j < 2 * w ? frame[at(j)] : 0.0;
      data[at(j)] = {j < w ? b : 0.0, b};
    }
    const cplx* z = fft(data.data(), other.data(), n);
    // A = (Z_k + conj Z_(n-k)) / 2 and B = (Z_k - conj Z_(n-k)) / 2i are
    // the transforms of a and of b; conj(A) B is that of their correlation,
    // taken back by transforming its conjugate.
    for (int32_t k = 0; k < n; ++k) {
      const cplx& p = z[k];
      const cplx& q = z[(n - k) % n];
      const double a_re = 0.5 * (p.re + q.re);
      const double a_im = 0.5 * (p.im - q.im);
      const double b_re = 0.5 * (p.im + q.im);
      const double b_im = -0.5 * (p.re - q.re);
      const double c_re = a_re * b_re + a_im * b_im;
      const double c_im = a_re * b_im - a_im * b_re;
      product[at(k)] = {c_re, -c_im};
    }
    const cplx* correlation = fft(product.data(), other.data(), n);
    const double scale = 1.0 / static_cast<double>(n);
    const double energy_a = squares[at(w)];
    double running = 0.0;
    normalised[0] = 1.0;
    for (int64_t lag = 1; lag <= w; ++lag) {
      const double energy_b = squares[at(lag + w)] - squares[at(lag)];
      const double difference = std::max(0.0, energy_a + energy_b - 2.0 * correlation[lag].re * scale);
      running += difference;
      normalised[at(lag)] = running > 0.0 ? difference * static_cast<double>(lag) / running : 1.0;
    }
    int64_t best = 0;
    for (int64_t lag = 2; lag < w; ++lag) {
      if (normalised[at(lag)] < clear_dip) {
        best = lag;
        while (best + 1 < w && normalised[at(best + 1)] < normalised[at(best)]) ++best;
        break;
      }
    }
    if (best == 0) {
      best = 2;
      for (int64_t lag = 3; lag < w; ++lag)
        if (normalised[at(lag)] < normalised[at(best)]) best = lag;
    }
    const parabola_vertex vertex =
        quadratic_peak(-normalised[at(best - 1)], -normalised[at(best)], -normalised[at(best + 1)]);
    out.period = (static_cast<double>(best) + vertex.offset) * static_cast<double>(factor);
    out.aperiodicity = std::max(0.0, -vertex.height);
    // Over a whole period and more where there is one, so that a low
    // tone's level and brightness do not swing with its waveform.
    const bool periodic = out.aperiodicity <= 0.5;
    measure_levels(x, full_w,
                   periodic ? std::max<int64_t>(track.hop, static_cast<int64_t>(std::ceil(0.75 * out.period))) : track.hop,
                   out);
  }
  return track;
}

}  // namespace partigen
