#include "analysis/period/probes.hpp"

#include "analysis/numeric.hpp"
#include "analysis/period/lag_correlation.hpp"
#include "analysis/period/peak.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace partigen {

namespace period_stages {

namespace {

// The ratio of p to `reference` when it is within 1% of a small whole
// multiple or fraction of it, else 0.
double agrees(double p, double reference, double within) {
  if (std::fabs(p / reference - 1.0) <= within) return 1.0;
  for (const double m : {2.0, 3.0, 4.0}) {
    if (std::fabs(p / (reference * m) - 1.0) <= close_multiple) return m;
    if (std::fabs(p * m / reference - 1.0) <= close_multiple) return 1.0 / m;
  }
  return 0.0;
}

}  // namespace

std::optional<periods_wanted> periods_looked_for(int64_t n, double sample_rate, const period_limits& limits) {
  // The rate may come from a file's header and be anything: the periods
  // looked for are bounded by the region, and by what the probes'
  // transforms can count in int32 (a rate that a WAV file can name, below
  // 2^32 Hz, never comes near that), before anything is sized by them. So
  // no buffer of the search outgrows the region, and no size overflows,
  // whatever the rate.
  constexpr int64_t longest_ever = int64_t{1} << 28;
  if (!(sample_rate > 0.0) || !std::isfinite(sample_rate)) return std::nullopt;
  const double shortest_period = std::max({2.0, limits.shortest_period, sample_rate / limits.highest_frequency});
  const double shortest_wanted = std::floor(shortest_period);
  const double longest_wanted = std::min(
      static_cast<double>(longest_ever),
      std::max(3.0, std::ceil(std::min(limits.longest_period, sample_rate / limits.lowest_frequency))));
  const int64_t most_compared = std::min((n - 2 * reach - 3) / 2, longest_ever);
  if (!(shortest_wanted + 2.0 <= static_cast<double>(most_compared))) return std::nullopt;
  // A frame longer than the region would be read as the whole region all
  // the same.
  return periods_wanted{static_cast<int32_t>(shortest_wanted),
                        static_cast<int64_t>(std::min(longest_wanted, static_cast<double>(n))), shortest_period};
}

std::optional<probe_lags> probe_lags_over(region_part loud, int64_t frame, int32_t shortest) {
  const bool cut = 2 * frame + 2 * reach + 3 > loud.count;
  const auto longest = static_cast<int32_t>(cut ? (loud.count - 2 * reach - 3) / 2 : frame);
  if (longest < shortest + 2) return std::nullopt;
  return probe_lags{shortest, longest, cut};
}

prober::prober(const region_signal& x, int32_t shortest, int32_t longest, int64_t width)
    : x_(x),
      shortest_(shortest),
      longest_(longest),
      width_(width),
      size_(power_of_two_from(length())),
      data_(at(size_)),
      other_(at(size_)),
      products_(at(size_)),
      cross_(at(lags())),
      later_(at(lags())) {}

template <class Take>
void prober::cross_product(const sample_buffer& samples, Take&& take) {
  const double* x = samples.data();
  // Each pass of the transform fills the array it writes: other_ needs no
  // clearing.
  for (int64_t t = 0; t < size_; ++t) {
    const double a = t < width_ ? x[reach + t] : 0.0;
    const double b = t < length() ? x[t] : 0.0;
    data_[at(t)] = {a, b};
  }
  const cplx* z = fft(data_.data(), other_.data(), size_);
  for (int32_t k = 0; k < size_; ++k) {
    const cplx p = z[k];
    const cplx q = z[k == 0 ? 0 : size_ - k];
    const cplx a{(p.re + q.re) / 2.0, (p.im - q.im) / 2.0};
    const cplx b{(p.im + q.im) / 2.0, (q.re - p.re) / 2.0};
    take(k, cplx{a.re * b.re + a.im * b.im, -(a.re * b.im - a.im * b.re)});
  }
}

std::vector<probe> prober::measure(const std::vector<int64_t>& starts) {
  // Sized before the probes' scratch comes and goes: grown after it, the
  // list would land where that scratch was, above the room the prober
  // gives back, and split the heap for the rest of the run.
  std::vector<probe> found;
  found.reserve(starts.size());
  for (std::size_t i = 0; i < starts.size(); i += 2) {
    const bool both = i + 1 < starts.size();
    x_.copy(starts[i], length(), first_samples_);
    cross_product(first_samples_, [&](int32_t k, const cplx& f) { products_[at(k)] = f; });
    // The second product joins the first as it is formed, f - i s, with
    // s = 0 where there is no second probe: no room of its own.
    const auto join = [&](int32_t k, const cplx& s) {
      const cplx f = products_[at(k)];
      products_[at(k)] = {f.re + s.im, f.im - s.re};
    };
    if (both) {
      x_.copy(starts[i + 1], length(), second_samples_);
      cross_product(second_samples_, join);
    } else {
      for (int32_t k = 0; k < size_; ++k) join(k, cplx{0.0, 0.0});
    }
    // The products' transforms are spent: their room takes the passes.
    const cplx* back = fft(products_.data(), data_.data(), size_);
    for (std::size_t j = 0; j < (both ? 2u : 1u); ++j) {
      // Offset i in b is lag i - reach.
      for (int32_t l = 0; l < lags(); ++l) cross_[at(l)] = (j == 0 ? back[l].re : -back[l].im) / size_;
      energies(j == 0 ? first_samples_ : second_samples_);
      found.push_back(analyse(starts[i + j]));
    }
  }
  return found;
}

probe prober::analyse(int64_t start) {
  probe p{start, length()};
  // Candidates: peaks after the correlation first turns negative, found
  // on a grid of quarter samples and then refined.
  int32_t from = 1;
  while (from <= longest_ && value(from) >= 0.0) ++from;
  from = std::max(from, shortest_);
  if (from >= longest_) return p;
  const int32_t grid = 4 * (longest_ - from) + 1;
  // Both filled whole below (every quarter lag; every sum read), so never
  // zeroed first.
  sample_buffer coarse(at(grid));
  // Whole lags as they are; lags from + m + q / 4 from the cross sums
  // interpolated with the weights of that fraction.
  for (int32_t m = 0; 4 * m < grid; ++m) {
    const auto here = static_cast<std::size_t>(from + m + reach);
    coarse[at(4 * m)] = normalised(cross_[here], first_energy_, later_[here]);
  }
  std::array<double, interpolation_taps> w;
  sample_buffer sums(at(longest_ - from + 1));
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
  // weighing can mend a multiple or a fraction, not those. The aliases of
  // a waveform made without regard to the rate leave up to about half a
  // percent unexplained at the period of a tone of a few hundred Hz, while
  // a long multiple leaves nothing; probes that each took a different
  // multiple would not agree.
  const double allowed = 1.5 * (1.0 - best) + 0.008;
  for (const peak& top : tops) {
    if (1.0 - top.value > allowed) continue;
    p.clear = true;
    p.period = top.lag;
    p.clarity = top.value;
    return p;
  }
  return p;
}

double prober::line_share(int64_t start) {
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
    return upper_median(side);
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

double prober::value(double lag) const {
  // cross_[i] and later_[i] belong to lag i - reach.
  return interpolated_correlation(cross_.data(), later_.data(), -reach, first_energy_, lag);
}

void prober::energies(const sample_buffer& samples) {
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

std::vector<int64_t> probe_starts(region_part loud, int64_t length) {
  const auto count = std::clamp<int64_t>(loud.count / length, 1, most_probes);
  std::vector<int64_t> starts;
  for (int64_t i = 0; i < count; ++i) {
    const int64_t room = loud.count - length;
    starts.push_back(loud.first + (count == 1 ? room / 2 : room * i / (count - 1)));
  }
  return starts;
}

pitch_run longest_agreeing_run(const std::vector<probe>& found, double within) {
  pitch_run run;
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (!found[i].clear) continue;
    std::size_t j = i + 1;
    while (j < found.size() && found[j].clear && agrees(found[j].period, found[i].period, within) != 0.0) ++j;
    if (j - i > run.count) {
      run.first = i;
      run.count = j - i;
    }
  }
  if (run.count == 0) return run;
  std::vector<double> periods;
  for (std::size_t i = run.first; i < run.first + run.count; ++i)
    periods.push_back(found[i].period / agrees(found[i].period, found[run.first].period, within));
  std::sort(periods.begin(), periods.end());
  run.coarse = periods[periods.size() / 2];
  run.spread = periods[periods.size() * 3 / 4] - periods[periods.size() / 4];
  return run;
}

region_part pitched_part(const std::vector<probe>& found, const pitch_run& run, region_part loud) {
  const probe& head = found[run.first];
  const probe& tail = found[run.first + run.count - 1];
  const int64_t from = run.first == 0 ? loud.first : head.start + head.length / 2;
  const int64_t to = run.first + run.count == found.size() ? loud.first + loud.count : tail.start + tail.length / 2;
  return {from, to - from};
}

namespace {

// The probes look first for periods up to 1/25 s.
constexpr double usual_lowest_pitch = 25.0;  // Hz

// Probes that clearly repeat (a voice, an instrument) tell a pitch that
// moves from noise: where most of them show a period, each its own, but
// the measured part does not repeat after one, the pitch glides or wavers.
constexpr double clearly_voiced = 0.8;

// The median of the probes' correlations at their periods, 0 for a probe
// that shows none.
double median_clarity(const std::vector<probe>& found) {
  std::vector<double> clarity;
  for (const probe& p : found) clarity.push_back(p.clear ? p.clarity : 0.0);
  return upper_median(clarity);
}

// Whether the run agrees over enough of the probes for the pitch to hold:
// a quarter of them, where there are four or more.
bool holds_over(const pitch_run& run, std::size_t probes) { return run.count > 0 && !(probes >= 4 && run.count * 4 < probes); }

}  // namespace

result<probed_pitch, no_period> probe_pitch(const region_signal& x, region_part loud, const periods_wanted& wanted,
                                            double sample_rate) {
  const std::optional<probe_lags> all = probe_lags_over(loud, wanted.frame, wanted.shortest);
  if (!all) return no_period::too_short;
  probed_pitch out;
  out.lags = *all;
  const double usual = std::ceil(sample_rate / usual_lowest_pitch);
  if (usual < all->longest && usual >= all->shortest + 2) out.lags = {all->shortest, static_cast<int32_t>(usual), false};
  // Its buffers go once the probes are read, for what follows to reuse.
  std::optional<prober> probes;
  // Whether a probe anywhere showed a period: a voiced tone whose pitch
  // moves too far for the longer probes to see one is no noise.
  bool some_period_seen = false;
  for (;;) {
    probes.emplace(x, out.lags.shortest, out.lags.longest, out.lags.longest);
    out.found = probes->measure(probe_starts(loud, probes->length()));
    some_period_seen =
        some_period_seen || std::any_of(out.found.begin(), out.found.end(), [](const probe& p) { return p.clear; });
    out.voiced = out.voiced || median_clarity(out.found) >= clearly_voiced;
    out.run = longest_agreeing_run(out.found);
    if (holds_over(out.run, out.found.size()) || out.lags.longest == all->longest) break;
    out.lags = *all;
  }
  if (out.run.count == 0) {
    // Too short to hold two of the longest periods looked for: no verdict.
    if (out.lags.cut) return no_period::too_short;
    // Whether the middle probe's stretch is made of sharp lines, read by the
    // prober that placed it, whose length it has room for.
    const double lines = probes->line_share(out.found[out.found.size() / 2].start);
    // A tone that repeats only beyond the longest period looked for is out
    // of range, not noise: the probes look once more, as far again.
    if (const std::optional<probe_lags> beyond = probe_lags_over(loud, 2 * wanted.frame, wanted.shortest);
        beyond && beyond->longest > out.lags.longest) {
      probes.emplace(x, beyond->shortest, beyond->longest, beyond->longest);
      const std::vector<probe> further = probes->measure(probe_starts(loud, probes->length()));
      const pitch_run far = longest_agreeing_run(further);
      if (far.count * 2 > further.size() && far.coarse > out.lags.longest) return no_period::out_of_range;
    }
    return lines > 0.5 || some_period_seen ? no_period::unsteady : no_period::noise;
  }
  probes.reset();
  const pitch_run loose = longest_agreeing_run(out.found, vibrato_width);
  out.may_move = loose.count > out.run.count;
  if (!holds_over(out.run, out.found.size())) out.run = loose;
  if (!holds_over(out.run, out.found.size())) return no_period::unsteady;
  return out;
}

}  // namespace period_stages

}  // namespace partigen
