#include "analysis/period.hpp"

#include "analysis/fft.hpp"
#include "analysis/resample.hpp"
#include "analysis/sums.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

// How the period is found:
//  1. The region, less its mean. Frames of about one longest period give
//     the loud part (within 30 dB of the loudest frame).
//  2. Up to six probes spread over the loud part each give a coarse
//     period from the normalised correlation at every lag (by transform,
//     read between whole lags by interpolation): the shortest lag whose
//     correlation comes close to the best one. The longest run of probes
//     that agree is where the pitch holds. No clear probe means noise, or a chord when
//     the spectrum is made of sharp lines; a run over too few of them
//     means the pitch moves.
//  3. Within that run, frames of whole periods give the level; the longest
//     stretch where it neither rises nor falls quickly is the steady part.
//  4. The coarse period, its whole fractions and its multiples are weighed
//     by how little of the signal each leaves unexplained; the shortest
//     that explains about as much as the best is the period. A multiple
//     explains a tone as well as the period; a fraction only explains it
//     when nothing else repeats less often.
//  5. The period is refined over (at most 65536 samples in the middle of)
//     the steady part by the correlation of a stretch with the one m
//     periods later, interpolated between samples, m growing stage by stage
//     until the two stretches lie at the two ends of it. The precision
//     comes from the length of the lag: parts in ten million over a second
//     of tone, even in noise.
//  6. A tone that resembles itself far less at that long lag than one
//     period on has no steady period. Frames at the ends of the steady
//     part that do not repeat after one period are left out, and the
//     period is measured again without them.

namespace {

constexpr double pi = 3.141592653589793;
constexpr int32_t reach = interpolation_reach;

using signal = std::vector<double>;

double bessel_i0(double x) {
  const double q = x * x / 4.0;
  double term = 1.0;
  double sum = 1.0;
  for (int k = 1; term > sum * 1e-17; ++k) {
    term *= q / (static_cast<double>(k) * static_cast<double>(k));
    sum += term;
  }
  return sum;
}

int64_t floor_to_int(double v) { return static_cast<int64_t>(std::floor(v)); }
int64_t ceil_to_int(double v) { return static_cast<int64_t>(std::ceil(v)); }
std::size_t at(int64_t i) { return static_cast<std::size_t>(i); }

double normalised(double cross, double energy_a, double energy_b) {
  const double scale = energy_a * energy_b;
  return scale > 0.0 ? cross / std::sqrt(scale) : 0.0;
}

double energy(const double* a, int64_t width) { return dot(a, a, width); }

// The region less its mean, read where it is needed: the search looks at
// parts of a long recording, and reads only those, so that nothing as
// long as the whole region is made.
class region_signal {
 public:
  region_signal(const sample_source& samples, int64_t first, int64_t size, double mean)
      : samples_(samples), first_(first), size_(size), mean_(mean) {}

  int64_t size() const { return size_; }
  double mean() const { return mean_; }

  // x[from .. from + count), which must lie inside the region.
  void copy(int64_t from, int64_t count, signal& out) const {
    out.resize(at(count));
    samples_.read(first_ + from, out);
    for (double& v : out) v -= mean_;
  }
  // The same through the filter (-1, 4, 10, 4, -1) / 16, which keeps
  // three quarters of the amplitude at a quarter of the sample rate and
  // falls to nothing at half of it: noise there, which interpolation
  // between samples keeps less of than at whole samples, would otherwise
  // pull the energy of a stretch read between samples down, and the
  // correlation peak towards half-sample lags. Filtering both stretches
  // alike moves no peak. Two samples before `from` and after the end must
  // lie inside the region too.
  void smoothed(int64_t from, int64_t count, signal& out) const {
    out.resize(at(count));
    read(from - 2, count + 4);
    const double* source = scratch_.data() + 2;
    for (int64_t i = 0; i < count; ++i) {
      const double centre = source[i] - mean_;
      const double near = (source[i - 1] - mean_) + (source[i + 1] - mean_);
      const double far = (source[i - 2] - mean_) + (source[i + 2] - mean_);
      out[at(i)] = (10.0 * centre + 4.0 * near - far) / 16.0;
    }
  }
  signal window(int64_t from, int64_t count) const {
    signal out;
    copy(from, count, out);
    return out;
  }

  // The sum of squares of x[from .. from + count).
  double energy(int64_t from, int64_t count) const {
    read(from, count);
    return sums().squares_about(scratch_.data(), count, mean_);
  }

 private:
  // The samples x[from .. from + count) as they are, into scratch_.
  void read(int64_t from, int64_t count) const {
    scratch_.resize(at(count));
    samples_.read(first_ + from, scratch_);
  }

  const sample_source& samples_;
  int64_t first_;
  int64_t size_;
  double mean_;
  mutable signal scratch_;
};

// What the region holds as a whole, read a block at a time: whether all its
// samples are the same, and their mean. The sum is formed in the same eight
// interleaved partial sums as sum_kernels::sum over the whole region, so
// the mean is the same to the bit.
struct region_outline {
  bool silent = true;
  double mean = 0.0;
};
region_outline outline(const sample_source& samples, int64_t first, int64_t n) {
  constexpr int64_t block = 1 << 12;  // a multiple of 8
  region_outline out;
  std::array<double, 8> chains{};
  signal part;
  double front = 0.0;
  for (int64_t from = 0; from < n; from += block) {
    const int64_t count = std::min(block, n - from);
    part.resize(at(count));
    samples.read(first + from, part);
    if (from == 0) front = part.front();
    if (out.silent) out.silent = std::all_of(part.begin(), part.end(), [&](double v) { return v == front; });
    sums().add_to_chains(part.data(), count / 8, chains.data());
    for (int64_t i = count / 8 * 8; i < count; ++i) chains[0] += part[at(i)];  // only in the last block
  }
  const double total = ((chains[0] + chains[4]) + (chains[1] + chains[5])) + ((chains[2] + chains[6]) + (chains[3] + chains[7]));
  out.mean = total / static_cast<double>(n);
  return out;
}

// out[o] = sum over t < width of a[t] * b[t + o], for o < count.
void cross_sums(const double* a, const double* b, int64_t width, int32_t count, double* out) {
  sums().cross_sums(a, b, width, count, out);
}

// The normalised correlation of `width` samples from `a` with the stretch
// `lag` later, for lags in a short range low <= lag < high + 1, for the
// price of a few whole-lag sums: the cross sums at whole lags are formed
// once and each lag interpolates them with its weights. `later` points at
// the sample low - reach + 1 after a[0] and is read on to the sample
// high + reach + width - 1 after a[0].
//
// rough() blends the energy of the later stretch linearly from the whole
// lags on either side; operator() takes the energy of the interpolated
// stretch itself, w' G w with G the Gram matrix of the shifted stretches
// (formed once, only when asked for). Only the latter divides out the
// small errors of the interpolation's gain, which shift the peak of a
// clear tone by some thousandths of a sample otherwise. w' G w reads only
// the entries of G less than interpolation_taps from its diagonal, and only
// those are formed: the range of lags can grow to almost a period, and the
// whole of G would then take memory and time in the square of the period
// (a gigabyte at a period of 13000 samples).
class lag_correlation {
 public:
  lag_correlation(const double* a, const double* later, int64_t width, int64_t low, int64_t high, bool exact)
      : low_(low), span_(static_cast<int32_t>(high - low) + interpolation_taps) {
    const auto n = static_cast<std::size_t>(span_);
    cross_.resize(n);
    later_.resize(n);
    energy_ = energy(a, width);
    cross_sums(a, later, width, span_, cross_.data());
    // later_[i] is the energy of later[i .. i + width): the stretch at the
    // whole lag low - reach + 1 + i. Moving on by one sample drops one
    // square and adds one.
    later_[0] = energy(later, width);
    for (std::size_t i = 1; i < n; ++i) {
      const double leaving = later[i - 1];
      const double entering = later[static_cast<int64_t>(i) - 1 + width];
      later_[i] = later_[i - 1] + entering * entering - leaving * leaving;
    }
    if (!exact) return;
    // band_[i * band + d] is G[i][i + d] (= G[i + d][i]), for i + d < n.
    band_.resize(n * band);
    cross_sums(later, later, width, interpolation_taps, band_.data());
    // Moving both stretches on by one sample drops one product and adds one.
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const double leaving = later[i];
      const double entering = later[static_cast<int64_t>(i) + width];
      for (std::size_t d = 0; d < band && i + d + 1 < n; ++d)
        band_[(i + 1) * band + d] =
            band_[i * band + d] - leaving * later[i + d] + entering * later[static_cast<int64_t>(i + d) + width];
    }
  }

  // For low <= lag < high + 1: with the energy of the interpolated stretch
  // when the Gram matrix was formed.
  double operator()(double lag) const {
    if (band_.empty()) return rough(lag);
    const int64_t whole = floor_to_int(lag);
    std::array<double, interpolation_taps> w;
    interpolation_weights(lag - static_cast<double>(whole), w.data());
    const auto offset = static_cast<std::size_t>(whole - low_);
    const double cross = dot(w.data(), cross_.data() + offset, interpolation_taps);
    std::array<double, interpolation_taps> gw{};
    for (std::size_t j = 0; j < band; ++j) {
      // G[offset + j][offset + k], below the diagonal and on and above it.
      const double weight = w[j];
      for (std::size_t k = 0; k < j; ++k) gw[k] += weight * band_[(offset + k) * band + (j - k)];
      const double* g = band_.data() + (offset + j) * band;
      for (std::size_t k = j; k < band; ++k) gw[k] += weight * g[k - j];
    }
    return normalised(cross, energy_, dot(w.data(), gw.data(), interpolation_taps));
  }

  // The same with the energy of the later stretch blended between whole lags.
  double rough(double lag) const {
    const int64_t whole = floor_to_int(lag);
    const double fraction = lag - static_cast<double>(whole);
    std::array<double, interpolation_taps> w;
    interpolation_weights(fraction, w.data());
    const auto offset = static_cast<std::size_t>(whole - low_);
    const double cross = dot(w.data(), cross_.data() + offset, interpolation_taps);
    const std::size_t here = offset + reach - 1;
    double shifted = later_[here];
    if (fraction > 0.0) shifted += fraction * (later_[here + 1] - later_[here]);
    return normalised(cross, energy_, shifted);
  }

 private:
  int64_t low_;
  int32_t span_;
  std::vector<double> cross_;
  std::vector<double> later_;
  static constexpr std::size_t band = interpolation_taps;
  std::vector<double> band_;
  double energy_ = 0.0;
};

// The normalised correlation of x[a .. a + width) with the stretch `lag`
// later, that stretch interpolated when the lag is fractional. Needs
// `reach` samples of room around the later stretch.
double correlation_at(const signal& x, int64_t a, int64_t width, double lag) {
  const int64_t whole = floor_to_int(lag);
  const lag_correlation c(x.data() + a, x.data() + a + whole - reach + 1, width, whole, whole, true);
  return c(lag);
}

struct peak {
  double lag = 0.0;
  double value = -2.0;
  // How sharply the correlation falls away from the peak: the value less
  // the mean of the values half a sample to either side, over 0.25; 0 when
  // not measured.
  double bend = 0.0;
};

// How far the lag of a peak, measured over `width` samples, may be off:
// four times what noise moves it by, and at least 0.05 of a sample. With
// u = 1 - value the part of the tone that does not repeat (noise) and c
// the bend, noise crossed with the tone tilts the correlation near the
// peak by about sqrt(u / width) times the tone's own slope, which moves
// the peak by sqrt(u / (width * c)); noise crossed with noise adds ripples
// of about u / sqrt(width) with the noise's own steep slopes, which move it
// by about 0.9 u / (c * sqrt(width)). A broad peak (a low tone with few
// harmonics) in noise is far less sure than a narrow one. A `rough` peak
// (energies blended between whole lags) may also lean by up to
// 1 / (width * c) towards one side: the cross sums of stretches with sharp
// ends do. `noise` is u as the shortest lag measured it: at longer lags a
// tone that does not hold its period leaves more unexplained, which is no
// reason to search wider.
double lag_uncertainty(const peak& p, int64_t width, bool rough, double noise = 2.0) {
  const double unexplained = std::max(std::min(1.0 - p.value, noise), 1e-12);
  const double bend = std::max(p.bend, 1e-12);
  const auto w = static_cast<double>(width);
  const double moved = std::sqrt(unexplained / (w * bend)) + 0.9 * unexplained / (bend * std::sqrt(w));
  return std::max(0.05, 4.0 * moved) + (rough ? 1.0 / (w * bend) : 0.0);
}

// The maximum of f on [low, high]: a grid, then golden sections around the
// best grid point until the bracket is narrower than `tolerance`.
template <class F>
peak maximise(const F& f, double low, double high, double tolerance) {
  constexpr double step = 0.125;
  peak best;
  for (double lag = low; lag <= high; lag += step) {
    const double v = f(lag);
    if (v > best.value) best = {lag, v};
  }
  double a = std::max(low, best.lag - step);
  double b = std::min(high, best.lag + step);
  const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
  double c = b - ratio * (b - a);
  double d = a + ratio * (b - a);
  double fc = f(c);
  double fd = f(d);
  while (b - a > tolerance) {
    if (fc > fd) {
      b = d;
      d = c;
      fd = fc;
      c = b - ratio * (b - a);
      fc = f(c);
    } else {
      a = c;
      c = d;
      fc = fd;
      d = a + ratio * (b - a);
      fd = f(d);
    }
  }
  const double mid = (a + b) / 2.0;
  const double v = f(mid);
  if (v > best.value) best = {mid, v};
  return best;
}

// The brackets that the refinement and the weighing narrow the peak to: far
// below what any later use of the lag notices.
constexpr double fine_tolerance = 1e-7;

// The peak of f near `found` from f at the three tabled positions of the
// interpolation weights around it, where f is exact: the vertex of the
// parabola through them. Between tabled positions the weights are blended
// linearly, so f bends only at them and its maximum sits on one of them,
// up to 1 / (2 * interpolation_phases) of a sample off; the parabola takes
// that away. `found` as it is where the three do not make a peak or leave
// [low, high].
template <class F>
peak on_tabled_positions(const F& f, peak found, double low, double high) {
  constexpr double h = 1.0 / interpolation_phases;
  const double centre = std::round(found.lag * interpolation_phases) / interpolation_phases;
  if (centre - h < low || centre + h > high) return found;
  const double before = f(centre - h);
  const double at_centre = f(centre);
  const double after = f(centre + h);
  const double bend = before - 2.0 * at_centre + after;
  if (!(bend < 0.0) || before > at_centre || after > at_centre) return found;
  const double shift = 0.5 * (before - after) / bend;  // in steps of h, within half a step
  return {centre + shift * h, at_centre - 0.125 * (before - after) * (before - after) / bend, 0.0};
}

// The highest correlation of `width` samples from `a` with the stretch a
// lag in [low, high] later (`later` as for lag_correlation), on a grid of
// eighth samples and then refined around the best two grid peaks (a narrow
// peak, as from strong high harmonics, would show at whole lags far lower
// than it is).
peak best_lag_between(const double* a, const double* later, int64_t width, int64_t low, int64_t high,
                      bool exact = false) {
  const lag_correlation c(a, later, width, low, high, exact);
  constexpr double step = 0.125;
  const auto count = static_cast<int32_t>(static_cast<double>(high - low) / step) + 1;
  std::vector<double> value(static_cast<std::size_t>(count));
  for (int32_t i = 0; i < count; ++i)
    value[static_cast<std::size_t>(i)] = c.rough(static_cast<double>(low) + i * step);
  std::array<int32_t, 2> tops{-1, -1};
  for (int32_t i = 0; i < count; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if ((i > 0 && value[k] < value[k - 1]) || (i + 1 < count && value[k] <= value[k + 1])) continue;
    if (tops[0] < 0 || value[k] > value[static_cast<std::size_t>(tops[0])]) {
      tops[1] = tops[0];
      tops[0] = i;
    } else if (tops[1] < 0 || value[k] > value[static_cast<std::size_t>(tops[1])]) {
      tops[1] = i;
    }
  }
  peak best;
  for (const int32_t i : tops) {
    if (i < 0) continue;
    const double lag = static_cast<double>(low) + i * step;
    const peak p = maximise(c, std::max(static_cast<double>(low), lag - step),
                            std::min(static_cast<double>(high), lag + step), fine_tolerance);
    if (p.value > best.value) best = p;
  }
  best = on_tabled_positions(c, best, static_cast<double>(low), static_cast<double>(high));
  if (best.lag - 0.5 >= static_cast<double>(low) && best.lag + 0.5 < static_cast<double>(high + 1))
    best.bend = (best.value - 0.5 * (c(best.lag - 0.5) + c(best.lag + 0.5))) / 0.25;
  return best;
}

// The lags searched around `centre`, `spread` to either side.
struct lag_range {
  int64_t low;
  int64_t high;
};
lag_range lags_around(double centre, double spread) {
  return {std::max<int64_t>(1, floor_to_int(centre - spread)), ceil_to_int(centre + spread)};
}

// best_lag_between within one signal: x[a .. a + width) against the
// stretch a lag within `spread` of `centre` later.
peak best_lag_near(const signal& x, int64_t a, int64_t width, double centre, double spread) {
  const lag_range r = lags_around(centre, spread);
  return best_lag_between(x.data() + a, x.data() + a + r.low - reach + 1, width, r.low, r.high);
}

// ---------------------------------------------------------------------------
// Probes: coarse periods from the correlation at every whole lag.

struct probe {
  int64_t start = 0;
  int64_t length = 0;
  bool clear = false;    // a period stands out
  double period = 0.0;   // coarse
  double clarity = 0.0;  // the correlation at that lag
};

// Below this correlation a probe shows no period.
constexpr double clear_periodicity = 0.5;
// Probes spread over the loud part at most: enough to see where the pitch
// holds and where it moves; each costs two transforms of 4096 points at
// 48000 samples per second.
constexpr int64_t most_probes = 6;
// A coarse period is narrowed to this bracket: the weighing and the
// refinement search well beyond it.
constexpr double coarse_tolerance = 1e-4;

int32_t power_of_two_from(int64_t n) {
  int32_t m = 1;
  while (m < n) m *= 2;
  return m;
}

// Coarse periods of short stretches. Each probe compares `width` samples
// with the stretch `lag` later for every whole lag from -reach to
// longest + reach by transform, then reads the correlation between whole
// lags by band-limited interpolation of the cross sums (a narrow peak, as
// from strong high harmonics, can fall between two whole lags and show
// there far lower than it is).
class prober {
 public:
  prober(const region_signal& x, int32_t shortest, int32_t longest, int64_t width)
      : x_(x),
        shortest_(shortest),
        longest_(longest),
        width_(width),
        size_(power_of_two_from(length())),
        data_(at(size_)),
        other_(at(size_)),
        first_product_(at(size_)),
        second_product_(at(size_)),
        cross_(at(lags())),
        later_(at(lags())) {}

  // The samples a probe takes from its start.
  int64_t length() const { return width_ + longest_ + 2 * reach + 1; }

  // The probes starting at `starts`, two at a time: the cross sums of two
  // probes are real, so one transform takes both back, one as the real
  // part and one as the imaginary part.
  std::vector<probe> measure(const std::vector<int64_t>& starts) {
    std::vector<probe> found;
    for (std::size_t i = 0; i < starts.size(); i += 2) {
      const bool both = i + 1 < starts.size();
      x_.copy(starts[i], length(), first_samples_);
      cross_product(first_samples_, first_product_);
      if (both) {
        x_.copy(starts[i + 1], length(), second_samples_);
        cross_product(second_samples_, second_product_);
      }
      for (int32_t k = 0; k < size_; ++k) {
        const cplx f = first_product_[at(k)];
        const cplx s = both ? second_product_[at(k)] : cplx{0.0, 0.0};
        data_[at(k)] = {f.re + s.im, f.im - s.re};  // f - i s
        other_[at(k)] = {0.0, 0.0};
      }
      const cplx* back = fft(data_.data(), other_.data(), size_);
      for (std::size_t j = 0; j < (both ? 2u : 1u); ++j) {
        // Offset i in b is lag i - reach.
        for (int32_t l = 0; l < lags(); ++l) cross_[at(l)] = (j == 0 ? back[l].re : -back[l].im) / size_;
        energies(j == 0 ? first_samples_ : second_samples_);
        found.push_back(analyse(starts[i + j]));
      }
    }
    return found;
  }

 private:
  probe analyse(int64_t start) {
    probe p{start, length()};
    // Candidates: peaks after the correlation first turns negative, found
    // on a grid of quarter samples and then refined.
    int32_t from = 1;
    while (from <= longest_ && value(from) >= 0.0) ++from;
    from = std::max(from, shortest_);
    if (from >= longest_) return p;
    const int32_t grid = 4 * (longest_ - from) + 1;
    std::vector<double> coarse(at(grid));
    // Whole lags as they are; lags from + m + q / 4 from the cross sums
    // interpolated with the weights of that fraction.
    for (int32_t m = 0; 4 * m < grid; ++m) {
      const auto here = static_cast<std::size_t>(from + m + reach);
      coarse[at(4 * m)] = normalised(cross_[here], first_energy_, later_[here]);
    }
    std::array<double, interpolation_taps> w;
    std::vector<double> sums(at(longest_ - from + 1));
    for (int32_t q = 1; q < 4; ++q) {
      const double fraction = q / 4.0;
      interpolation_weights(fraction, w.data());
      const int32_t count = (grid - q + 3) / 4;
      // Entry m from the cross sums at lags from + m - reach + 1 on.
      cross_sums(w.data(), cross_.data() + from + 1, interpolation_taps, count, sums.data());
      for (int32_t m = 0; m < count; ++m) {
        const auto here = static_cast<std::size_t>(from + m + reach);
        const double later = later_[here] + fraction * (later_[here + 1] - later_[here]);
        coarse[at(q + 4 * m)] = normalised(sums[at(m)], first_energy_, later);
      }
    }
    double leader = -1.0;
    for (int32_t i = 1; i + 1 < grid; ++i)
      if (coarse[at(i)] >= coarse[at(i - 1)] && coarse[at(i)] > coarse[at(i + 1)])
        leader = std::max(leader, coarse[at(i)]);
    if (leader < clear_periodicity - 0.15) return p;
    std::vector<peak> tops;
    double best = -1.0;
    auto rho = [&](double lag) { return value(lag); };
    for (int32_t i = 1; i + 1 < grid; ++i) {
      if (coarse[at(i)] < coarse[at(i - 1)] || coarse[at(i)] <= coarse[at(i + 1)] || coarse[at(i)] < leader - 0.15)
        continue;
      const double lag = from + i / 4.0;
      const peak top =
          maximise(rho, std::max<double>(from, lag - 0.25), std::min<double>(longest_, lag + 0.25), coarse_tolerance);
      tops.push_back(top);
      best = std::max(best, top.value);
    }
    if (best < clear_periodicity) return p;
    // The shortest lag that leaves hardly more unexplained than the best:
    // multiples of the period do about as well as the period itself, so the
    // best alone can be any of them. Lags that merely come near (a few
    // cycles of a strong harmonic, not all of them) must not pass: the
    // weighing can mend a multiple or a fraction, not those.
    const double allowed = 1.5 * (1.0 - best) + 0.002;
    for (const peak& top : tops) {
      if (1.0 - top.value > allowed) continue;
      p.clear = true;
      p.period = top.lag;
      p.clarity = top.value;
      return p;
    }
    return p;
  }

 public:
  // The share of the power of a Hann-windowed stretch that lies in sharp
  // spectral lines: bins far above the medians of the bins on either side
  // of them (a steep but smooth spectrum is above one side only). Near 1
  // for tones, near 0 for noise of any colour.
  double line_share(int64_t start) {
    const int64_t n = length();
    x_.copy(start, n, local_);
    for (int64_t t = 0; t < size_; ++t) {
      double v = 0.0;
      if (t < n)
        v = local_[at(t)] *
            (0.5 - 0.5 * std::cos(2.0 * pi * (static_cast<double>(t) + 0.5) / static_cast<double>(n)));
      data_[at(t)] = {v, 0.0};
      other_[at(t)] = {0.0, 0.0};
    }
    const cplx* transform = fft(data_.data(), other_.data(), size_);
    const int32_t half = size_ / 2;
    std::vector<double> power(at(half));
    for (int32_t k = 0; k < half; ++k)
      power[at(k)] = transform[k].re * transform[k].re + transform[k].im * transform[k].im;
    constexpr int32_t around = 32;
    constexpr int32_t lobe = 2;  // the main lobe of the window
    std::vector<double> side;
    auto median = [&](int32_t from, int32_t to) {
      side.assign(power.begin() + from, power.begin() + to);
      auto middle = side.begin() + static_cast<std::ptrdiff_t>(side.size() / 2);
      std::nth_element(side.begin(), middle, side.end());
      return *middle;
    };
    double total = 0.0;
    double lines = 0.0;
    for (int32_t k = 1; k < half; ++k) {
      total += power[at(k)];
      if (k < lobe + 4 || k + lobe + 4 > half) continue;
      const double left = median(std::max(1, k - around), k - lobe);
      const double right = median(k + lobe + 1, std::min(half, k + around + 1));
      if (power[at(k)] > 30.0 * std::max(left, right)) lines += power[at(k)];
    }
    return total > 0.0 ? lines / total : 0.0;
  }

 private:
  int32_t lags() const { return longest_ + 2 * reach + 1; }

  // The correlation at lag `lag` (0 <= lag <= longest): cross sums
  // interpolated, the energy of the later stretch blended linearly.
  double value(double lag) const {
    const int64_t whole = floor_to_int(lag);
    const double fraction = lag - static_cast<double>(whole);
    std::array<double, interpolation_taps> w;
    interpolation_weights(fraction, w.data());
    // cross_[i] and later_[i] belong to lag i - reach.
    const double cross = dot(w.data(), cross_.data() + whole + 1, interpolation_taps);
    const auto here = static_cast<std::size_t>(whole + reach);
    double later = later_[here];
    if (fraction > 0.0) later += fraction * (later_[here + 1] - later_[here]);
    return normalised(cross, first_energy_, later);
  }

  // The product of the transforms of samples[reach .. + width) and of all
  // the probe's samples, whose transform back is the cross sums
  // of the first with the second `lag` later, for lag -reach .. longest +
  // reach: both stretches packed as the real and imaginary parts of one
  // transform. Conjugated, for the way back by the same transform.
  void cross_product(const signal& samples, std::vector<cplx>& out) {
    const double* x = samples.data();
    for (int64_t t = 0; t < size_; ++t) {
      const double a = t < width_ ? x[reach + t] : 0.0;
      const double b = t < length() ? x[t] : 0.0;
      data_[at(t)] = {a, b};
      other_[at(t)] = {0.0, 0.0};
    }
    const cplx* z = fft(data_.data(), other_.data(), size_);
    for (int32_t k = 0; k < size_; ++k) {
      const cplx p = z[k];
      const cplx q = z[k == 0 ? 0 : size_ - k];
      const cplx a{(p.re + q.re) / 2.0, (p.im - q.im) / 2.0};
      const cplx b{(p.im + q.im) / 2.0, (q.re - p.re) / 2.0};
      out[at(k)] = {a.re * b.re + a.im * b.im, -(a.re * b.im - a.im * b.re)};
    }
  }

  // The energies of the probe's samples: of its first stretch, and of the
  // stretch `lag` later for every lag.
  void energies(const signal& samples) {
    const double* x = samples.data();
    first_energy_ = energy(x + reach, width_);
    // Offset i in b is lag i - reach.
    double later = energy(x, width_);
    for (int32_t i = 0; i < lags(); ++i) {
      later_[at(i)] = later;
      const double leaving = x[i];
      const double entering = x[i + width_];
      later += entering * entering - leaving * leaving;
    }
  }

  const region_signal& x_;
  int32_t shortest_;
  int32_t longest_;
  int64_t width_;
  int32_t size_;
  std::vector<cplx> data_;
  std::vector<cplx> other_;
  std::vector<cplx> first_product_;
  std::vector<cplx> second_product_;
  std::vector<double> cross_;
  std::vector<double> later_;
  signal local_;           // the samples for line_share
  signal first_samples_;   // of the probes whose cross sums go back together
  signal second_samples_;
  double first_energy_ = 0.0;
};

// ---------------------------------------------------------------------------
// Levels.

// Mean square of x over [from, from + count), in dB (very low for silence).
double level_db(const region_signal& x, int64_t from, int64_t count) {
  const double power = x.energy(from, count) / static_cast<double>(count);
  return power > 0.0 ? 10.0 * std::log10(power) : -400.0;
}

struct stretch {
  int64_t first = 0;
  int64_t count = 0;
};

// The loud part: from the first to the last frame within 30 dB of the
// loudest.
stretch loud_part(const region_signal& x, int64_t frame) {
  const int64_t n = x.size();
  const int64_t frames = std::max<int64_t>(1, n / frame);
  std::vector<double> level(at(frames));
  for (int64_t f = 0; f < frames; ++f) {
    const int64_t from = f * frame;
    level[at(f)] = level_db(x, from, f == frames - 1 ? n - from : frame);
  }
  const double top = *std::max_element(level.begin(), level.end());
  int64_t first = 0;
  while (level[at(first)] < top - 30.0) ++first;
  int64_t last = frames - 1;
  while (level[at(last)] < top - 30.0) --last;
  const int64_t from = first * frame;
  const int64_t to = last == frames - 1 ? n : (last + 1) * frame;
  return {from, to - from};
}

// Within `within`, the longest stretch of frames (each a whole number of
// periods, at least 10 ms) whose level holds: within 24 dB of the loudest,
// and changing by at most 0.5 dB per 10 ms from either neighbour. The
// frames at an attack or a release fail that; so does the first frame
// after it.
stretch level_steady_part(const region_signal& x, stretch within, double period, double sample_rate) {
  const double per_frame = std::max(1.0, std::ceil(0.01 * sample_rate / period));
  const auto frame = std::max<int64_t>(1, std::llround(per_frame * period));
  const int64_t frames = within.count / frame;
  if (frames < 3) return within;
  std::vector<double> level(at(frames));
  for (int64_t f = 0; f < frames; ++f) level[at(f)] = level_db(x, within.first + f * frame, frame);
  const double top = *std::max_element(level.begin(), level.end());
  const double allowed = 0.5 * (static_cast<double>(frame) / sample_rate) / 0.01;
  auto steady = [&](int64_t f) {
    if (level[at(f)] < top - 24.0) return false;
    if (f > 0 && std::fabs(level[at(f)] - level[at(f - 1)]) > allowed) return false;
    if (f + 1 < frames && std::fabs(level[at(f + 1)] - level[at(f)]) > allowed) return false;
    return true;
  };
  int64_t best_first = 0;
  int64_t best_count = 0;
  for (int64_t f = 0; f < frames;) {
    if (!steady(f)) {
      ++f;
      continue;
    }
    int64_t g = f;
    while (g < frames && steady(g)) ++g;
    if (g - f > best_count) {
      best_first = f;
      best_count = g - f;
    }
    f = g;
  }
  if (best_count < 2) return within;
  const int64_t first = within.first + best_first * frame;
  // The last steady frame runs on to the end of `within` when it is the last
  // frame: the remainder too short for a frame belongs with it.
  const int64_t end = best_first + best_count == frames ? within.first + within.count
                                                        : within.first + (best_first + best_count) * frame;
  return {first, end - first};
}

// ---------------------------------------------------------------------------
// Refinement.

struct refined {
  double period = 0.0;
  double long_lag = 0.0;    // the longest lag it was measured at
  double long_value = 0.0;  // the correlation there
  double uncertainty = 0.0;  // of the period, in samples
};

// The stretch the refinement uses: at most a second and a half (and at
// least 65536 samples) around the middle of the steady part. Its two
// stretches compared cost the same wherever they lie; a longer lag would
// add precision, but a pitch that drifts a little over a long note would
// mislead it.
stretch refinement_part(stretch steady, double sample_rate) {
  const int64_t most = std::max<int64_t>(65536, std::llround(1.5 * sample_rate));
  if (steady.count <= most) return steady;
  return {steady.first + (steady.count - most) / 2, most};
}
// Each stage compares a stretch of at most this many samples with the one
// a lag later: the precision comes from the length of the lag.
constexpr int64_t refinement_width = 8192;

// Refines `period`, known to within `uncertainty` samples, over
// x[part.first .. + part.count). Each stage compares a stretch with the
// one a whole number of periods later; the lag grows from stage to stage
// while the range it must search stays within a fraction of a period, so
// that the stage cannot slip to the next multiple, until the two stretches
// lie at the two ends of the part.
refined refine(const region_signal& x, stretch part, double period, double uncertainty) {
  const int64_t usable = part.count - 2 * reach - 4;
  const int64_t width = std::min(refinement_width, usable / 3);
  refined out{period, period, 0.0, uncertainty};
  if (width < 1) return out;
  // The longest lag, with the range searched around it, leaves room for
  // the stretch compared.
  const auto final_multiple = std::max<int64_t>(
      1, floor_to_int(static_cast<double>(usable - width - 2) / period - 0.45));
  signal early;
  signal later;
  // The lag grows while what it must search stays within a couple of
  // samples (and well within a period).
  const double room = std::min(2.0, 0.45 * period);
  auto multiple = std::clamp<int64_t>(floor_to_int(room / uncertainty), 1, final_multiple);
  double spread = std::min(static_cast<double>(multiple) * uncertainty + 1.0, 0.45 * period);
  double first_value = 2.0;  // the correlation at the first stage's lag
  for (;;) {
    const lag_range r = lags_around(static_cast<double>(multiple) * period, spread);
    if (r.high + width > usable - 2) return out;
    // The two stretches in the middle of the part.
    const int64_t a = part.first + reach + (usable - 2 - width - r.high) / 2;
    x.smoothed(a, width, early);
    x.smoothed(a + r.low - reach + 1, r.high - r.low + 2 * reach + width - 1, later);
    // The energy of the interpolated stretch itself only where the lag is
    // final; the earlier stages need less.
    const bool last = multiple == final_multiple;
    const peak p = best_lag_between(early.data(), later.data(), width, r.low, r.high, last);
    // A peak at an end of the range may lie beyond it: the range widens,
    // while it stays well within a period.
    const bool at_end = p.lag - static_cast<double>(r.low) < 0.125 || static_cast<double>(r.high) - p.lag < 0.125;
    if (at_end && spread < 0.45 * period) {
      spread = std::min(2.0 * spread, 0.45 * period);
      continue;
    }
    if (first_value > 1.5) first_value = p.value;
    out = {p.lag / static_cast<double>(multiple), p.lag, p.value,
           lag_uncertainty(p, width, !last, 1.0 - first_value) / static_cast<double>(multiple)};
    period = out.period;
    // A tone that resembles itself far less at this lag than at the first
    // does not hold its period; the caller sees that in long_value.
    if (multiple == final_multiple || p.value < 0.7 * first_value) return out;
    uncertainty = out.uncertainty;
    auto next = std::clamp<int64_t>(floor_to_int(room / uncertainty), 1, final_multiple);
    if (next <= multiple) {
      // A peak too broad or too noisy for the usual step: the lag doubles,
      // and the range searched widens with it, while that stays well
      // within a period.
      next = std::min(2 * multiple, final_multiple);
      if (static_cast<double>(next) * uncertainty + 1.0 > 0.45 * period) return out;
    }
    multiple = next;
    spread = std::min(static_cast<double>(multiple) * uncertainty + 1.0, 0.45 * period);
  }
}

// x[part.first .. + part.count) low-passed: what lies above 0.45 of the
// sample rate, where interpolation between samples grows inexact, is cut
// (60 dB down from about 0.5), so that comparing a lag with its multiples
// is not swayed by how near each of them lies to a whole number of
// samples. Entry i belongs to sample part.first + i; the ends, where the
// filter would reach outside, are 0.
signal low_passed(const region_signal& x, stretch part) {
  constexpr int32_t half = 48;
  constexpr double cutoff = 0.475;
  constexpr double beta = 6.0;
  std::array<double, 2 * half + 1> h{};
  double sum = 0.0;
  const double scale = bessel_i0(beta);
  for (int32_t j = -half; j <= half; ++j) {
    const double u = static_cast<double>(j);
    const double edge = u / (half + 1);
    const double window = bessel_i0(beta * std::sqrt(1.0 - edge * edge)) / scale;
    const double sinc = j == 0 ? 2.0 * cutoff : std::sin(2.0 * pi * cutoff * u) / (pi * u);
    h[static_cast<std::size_t>(j + half)] = sinc * window;
    sum += sinc * window;
  }
  for (double& v : h) v /= sum;
  const signal in = x.window(part.first, part.count);
  signal out(at(part.count), 0.0);
  if (part.count > 2 * half)
    cross_sums(h.data(), in.data(), 2 * half + 1, static_cast<int32_t>(part.count - 2 * half), out.data() + half);
  return out;
}

// Of the period, its multiples and its whole fractions, the shortest that
// leaves about as little unexplained (1 - correlation, each at its best
// near the expected lag) as the best of them: a multiple of the period
// explains the tone as well as the period itself, a fraction of it only
// when what repeats at the fraction is all there is. Returns the chosen
// lag as measured; empty when the stretch is too short to weigh the period
// itself.
struct weighed {
  double lag;          // as measured
  double uncertainty;  // in samples
};
std::optional<weighed> weigh_multiples(const signal& filtered, double period, double uncertainty, double shortest,
                                       double longest) {
  const stretch part{0, static_cast<int64_t>(filtered.size())};
  constexpr int64_t check_width = 4096;
  const int64_t margin = 48 + reach + 2;
  const int64_t a = part.first + margin;
  const int64_t usable = part.count - 2 * margin - 2;
  struct candidate {
    double lag;
    double unexplained;
    double uncertainty;
  };
  std::vector<candidate> candidates;
  // Each over at least check_width samples and at least its own lag.
  auto consider = [&](double ratio) {
    const double lag = period * ratio;
    if (lag < shortest || lag > longest) return false;
    const double spread = std::min(uncertainty * ratio + 1.0, 0.45 * lag);
    const int64_t width = std::min(std::max(check_width, ceil_to_int(lag)), usable - ceil_to_int(lag + spread));
    if (width < std::max<int64_t>(ceil_to_int(lag), 64)) return false;
    const peak p = best_lag_near(filtered, a, width, lag, spread);
    candidates.push_back({p.lag, 1.0 - p.value, lag_uncertainty(p, width, true)});
    return true;
  };
  for (const double m : {3.0, 2.0}) consider(1.0 / m);
  if (!consider(1.0)) return std::nullopt;  // nothing to weigh against
  for (const double m : {2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0}) consider(m);
  double least = candidates.front().unexplained;
  for (const candidate& c : candidates) least = std::min(least, c.unexplained);
  // The floor lets a period through whose repetitions differ only by what
  // rounding to a few bits adds: 8-bit samples of a period of 36.75 repeat
  // exactly only every 147 samples, 45 dB below the tone. A fraction of a
  // real period leaves far more, as much as its missing harmonics weigh.
  const double allowed = least + 0.2 * least + 1e-3;
  for (const candidate& c : candidates)
    if (c.unexplained <= allowed) return weighed{c.lag, c.uncertainty};
  return std::nullopt;  // not reached: the least is allowed
}

// The steady part less the frames at either end that do not repeat after
// one period as well as the whole does (the start of the next note, say,
// at the same level as this one). Frames as in level_steady_part.
stretch trim_to_period(const region_signal& x, stretch part, double period, double periodicity,
                       double sample_rate) {
  const double per_frame = std::max(1.0, std::ceil(0.01 * sample_rate / period));
  const auto frame = std::max<int64_t>(1, std::llround(per_frame * period));
  const int64_t lag_room = ceil_to_int(period) + 2 * reach + 2;
  const double allowed = 3.0 * (1.0 - periodicity) + 0.02;
  signal window;
  auto repeats = [&](int64_t from) {
    x.copy(from - reach, frame + ceil_to_int(period) + 2 * reach + 1, window);
    return 1.0 - correlation_at(window, reach, frame, period) <= allowed;
  };
  int64_t first = part.first;
  int64_t end = part.first + part.count;
  const int64_t keep = part.count / 2;
  while (end - first - frame >= keep && end - first >= frame + lag_room && !repeats(first + reach)) first += frame;
  while (end - first - frame >= keep && end - first >= frame + lag_room && !repeats(end - frame - lag_room + reach))
    end -= frame;
  return {first, end - first};
}

period_search none(no_period reason) { return {std::nullopt, reason}; }

}  // namespace

period_search find_period(const sample_source& samples, double sample_rate, int64_t first, int64_t last,
                          const period_limits& limits) {
  const int64_t total = samples.size();
  first = std::max<int64_t>(first, 0);
  last = std::min(last, total - 1);
  if (last < first) return none(no_period::too_short);
  const int64_t n = last - first + 1;

  // 1. The region less its mean; the loud part.
  const region_outline whole = outline(samples, first, n);
  if (whole.silent) return none(no_period::silence);
  const region_signal x(samples, first, n, whole.mean);

  // The rate may come from a file's header and be anything: the periods
  // looked for are bounded by the region, and by what the probes'
  // transforms can count in int32 (a rate that a WAV file can name, below
  // 2^32 Hz, never comes near that), before anything is sized by them. So
  // no buffer of the search outgrows the region, and no size overflows,
  // whatever the rate. A region that cannot compare even the shortest of
  // them with the next, with the interpolation's room around both, has no
  // verdict to give and is read no further than the pass above.
  constexpr int64_t longest_ever = int64_t{1} << 28;
  const double shortest_wanted = std::max(2.0, std::floor(sample_rate / limits.highest_frequency));
  const double longest_wanted = std::min(static_cast<double>(longest_ever),
                                         std::max(3.0, std::ceil(sample_rate / limits.lowest_frequency)));
  const int64_t most_compared = std::min((n - 2 * reach - 3) / 2, longest_ever);
  if (!(shortest_wanted + 2.0 <= static_cast<double>(most_compared))) return none(no_period::too_short);
  const auto shortest = static_cast<int32_t>(shortest_wanted);
  // A frame longer than the region would be read as the whole region all
  // the same.
  const auto frame = static_cast<int64_t>(std::min(longest_wanted, static_cast<double>(n)));
  const stretch loud = loud_part(x, frame);

  // 2. Probes over the loud part: each compares `width` samples with the
  // stretch up to `longest` samples later.
  const bool cut = 2 * frame + 2 * reach + 3 > loud.count;
  const auto longest = static_cast<int32_t>(cut ? (loud.count - 2 * reach - 3) / 2 : frame);
  if (longest < shortest + 2) return none(no_period::too_short);
  // Its buffers go once the probes are read, for what follows to reuse.
  std::optional<prober> probes(std::in_place, x, shortest, longest, longest);
  const int64_t probe_length = probes->length();
  const auto count = std::clamp<int64_t>(loud.count / probe_length, 1, most_probes);
  std::vector<int64_t> starts;
  for (int64_t i = 0; i < count; ++i) {
    const int64_t room = loud.count - probe_length;
    starts.push_back(loud.first + (count == 1 ? room / 2 : room * i / (count - 1)));
  }
  const std::vector<probe> found = probes->measure(starts);

  // The longest run of clear probes whose periods agree within 1%, up to a
  // small whole ratio (a probe may take a multiple of the period; the
  // weighing below settles which one it is).
  auto agrees = [](double p, double reference) {
    for (const double m : {1.0, 2.0, 3.0, 4.0}) {
      if (std::fabs(p / (reference * m) - 1.0) <= 0.01) return m;
      if (std::fabs(p * m / reference - 1.0) <= 0.01) return 1.0 / m;
    }
    return 0.0;
  };
  std::size_t run_first = 0;
  std::size_t run_count = 0;
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (!found[i].clear) continue;
    std::size_t j = i + 1;
    while (j < found.size() && found[j].clear && agrees(found[j].period, found[i].period) != 0.0) ++j;
    if (j - i > run_count) {
      run_first = i;
      run_count = j - i;
    }
  }
  if (run_count == 0) {
    // Too short to hold two of the longest periods looked for: no verdict.
    if (cut) return none(no_period::too_short);
    const double lines = probes->line_share(found[found.size() / 2].start);
    return none(lines > 0.5 ? no_period::unsteady : no_period::noise);
  }
  probes.reset();
  if (found.size() >= 4 && run_count * 4 < found.size()) return none(no_period::unsteady);
  std::vector<double> periods;
  for (std::size_t i = run_first; i < run_first + run_count; ++i)
    periods.push_back(found[i].period / agrees(found[i].period, found[run_first].period));
  std::sort(periods.begin(), periods.end());
  const double coarse = periods[periods.size() / 2];
  const double spread = periods[periods.size() * 3 / 4] - periods[periods.size() / 4];

  // 3. The steady part.
  // Where the run ends inside the loud part, the probe at its end may
  // reach into what follows: the pitch is trusted up to its middle.
  const probe& head = found[run_first];
  const probe& tail = found[run_first + run_count - 1];
  const int64_t from = run_first == 0 ? loud.first : head.start + head.length / 2;
  const int64_t to = run_first + run_count == found.size() ? loud.first + loud.count : tail.start + tail.length / 2;
  const stretch pitched{from, to - from};
  // A level that holds only here and there (notes beating, a tremolo)
  // leaves the whole run as the steady part: the test of the period at a
  // long lag below then sees whether the period holds over it.
  stretch steady = level_steady_part(x, pitched, coarse, sample_rate);
  if (steady.count < pitched.count / 4) steady = pitched;
  if (steady.count < 2 * ceil_to_int(coarse) + 2 * reach + 8) steady = pitched;
  if (steady.count < 2 * ceil_to_int(coarse) + 2 * reach + 8) steady = {0, n};
  if (steady.count < 2 * ceil_to_int(coarse) + 2 * reach + 8) return none(no_period::too_short);

  // 4. Which multiple or fraction of the coarse period is the period,
  // in the middle of the steady part; then the refinement there.
  stretch measured = refinement_part(steady, sample_rate);
  // The weighing looks at most this far into the measured part.
  const int64_t needed = 4096 + 3 * static_cast<int64_t>(longest) + 512;
  const signal filtered = low_passed(x, {measured.first, std::min(measured.count, needed)});
  double period = coarse;
  double uncertainty = std::max(0.25, std::min(4.0 * spread, 0.002 * coarse));
  for (int round = 0; round < 4; ++round) {
    const std::optional<weighed> chosen =
        weigh_multiples(filtered, period, uncertainty, shortest, static_cast<double>(longest));
    if (!chosen) break;
    const bool same = std::fabs(chosen->lag / period - 1.0) < 0.1;
    uncertainty = chosen->uncertainty;  // the weighing measured it
    period = chosen->lag;
    if (same) break;
  }

  // 5. Refinement.
  refined r = refine(x, measured, period, uncertainty);

  // 6. Periodicity over one period, and whether the tone still resembles
  // itself at the long lag.
  const int64_t width = std::min<int64_t>(measured.count - 2 * reach - ceil_to_int(r.period) - 4, 8192);
  const signal start = x.window(measured.first, width + ceil_to_int(r.period) + 2 * reach + 1);
  const double periodicity = correlation_at(start, reach, width, r.period);
  if (periodicity < clear_periodicity) return none(no_period::noise);
  // Noise lowers both correlations alike; a period that does not hold
  // (notes with no common period, a gliding or wavering pitch) lowers the
  // long one far more. A little jitter from period to period, as in a
  // voice, passes.
  if (r.long_value < 0.7 * periodicity) return none(no_period::unsteady);

  // The ends of the steady part that do not hold the period are left out;
  // when they were measured, the period is measured again without them.
  const stretch kept = trim_to_period(x, steady, r.period, periodicity, sample_rate);
  if (kept.count != steady.count) {
    steady = kept;
    measured = refinement_part(steady, sample_rate);
    r = refine(x, measured, r.period, r.uncertainty);
  }

  found_period result;
  result.period = r.period;
  result.steady_first = first + steady.first;
  result.steady_count = steady.count;
  result.periodicity = periodicity;
  return {result, no_period::silence};
}

period_search find_period(const sample_source& samples, double sample_rate, const period_limits& limits) {
  return find_period(samples, sample_rate, 0, samples.size() - 1, limits);
}

period_search find_period(std::span<const double> samples, double sample_rate, int64_t first, int64_t last,
                          const period_limits& limits) {
  return find_period(sample_span(samples), sample_rate, first, last, limits);
}

period_search find_period(std::span<const double> samples, double sample_rate, const period_limits& limits) {
  return find_period(sample_span(samples), sample_rate, limits);
}

double period_from_frequency(double frequency, double sample_rate) { return sample_rate / frequency; }

note nearest_note(double frequency) {
  static constexpr std::string_view names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  const double semitones = 12.0 * std::log2(frequency / 440.0);  // from A4
  const double nearest = std::round(semitones);
  const auto from_c0 = static_cast<int64_t>(nearest) + 9 + 4 * 12;  // A4 is 57 semitones above C0
  const int64_t octave = from_c0 >= 0 ? from_c0 / 12 : -((-from_c0 + 11) / 12);
  const int64_t index = from_c0 - octave * 12;
  return {names[at(index)], static_cast<int>(octave), 100.0 * (semitones - nearest)};
}
