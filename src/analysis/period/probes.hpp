#pragma once

// The probes: coarse periods of short stretches spread over the loud part,
// from the correlation at every lag at once, and the run of them that
// agrees, which tells where the pitch holds and roughly what it is.

#include "analysis/fft.hpp"
#include "analysis/period.hpp"
#include "analysis/period/region.hpp"
#include "common/result.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace partigen {

namespace period_stages {

struct probe {
  int64_t start = 0;
  int64_t length = 0;
  bool clear = false;    // a period stands out
  double period = 0.0;   // coarse
  double clarity = 0.0;  // the correlation at that lag
};

// Below this correlation a probe shows no period.
inline constexpr double clear_periodicity = 0.5;
// Probes spread over the loud part at most: enough to see where the pitch
// holds and where it moves; each costs two transforms of 4096 points at
// 48000 samples per second.
inline constexpr int64_t most_probes = 6;
// A coarse period is narrowed to this bracket: the weighing and the
// refinement search well beyond it.
inline constexpr double coarse_tolerance = 1e-4;

// The periods looked for in a region of `n` samples: the shortest, and the
// longest, which is also the frame the loud part is measured in. Empty
// where the region cannot compare even the shortest with the next, with
// the interpolation's room around both, or where the rate is no number of
// samples a second: no verdict to give.
struct periods_wanted {
  int32_t shortest = 0;            // whole samples
  int64_t frame = 0;
  double shortest_period = 0.0;    // as asked for, fractional
};
std::optional<periods_wanted> periods_looked_for(int64_t n, double sample_rate, const period_limits& limits);

// The lags the probes compare: from `shortest` to `longest`, the latter
// `cut` short of the longest period looked for where the loud part cannot
// hold two of them. Empty where it cannot hold two of even the shortest.
struct probe_lags {
  int32_t shortest = 0;
  int32_t longest = 0;
  bool cut = false;
};
std::optional<probe_lags> probe_lags_over(region_part loud, int64_t frame, int32_t shortest);

// Coarse periods of short stretches. Each probe compares `width` samples
// with the stretch `lag` later for every whole lag from -reach to
// longest + reach by transform, then reads the correlation between whole
// lags by band-limited interpolation of the cross sums (a narrow peak, as
// from strong high harmonics, can fall between two whole lags and show
// there far lower than it is).
class prober {
 public:
  prober(const region_signal& x, int32_t shortest, int32_t longest, int64_t width);

  // The samples a probe takes from its start.
  int64_t length() const { return width_ + longest_ + 2 * reach + 1; }

  // The probes starting at `starts`, two at a time: the cross sums of two
  // probes are real, so one transform takes both back, one as the real
  // part and one as the imaginary part.
  std::vector<probe> measure(const std::vector<int64_t>& starts);

  // The share of the power of a Hann-windowed stretch that lies in sharp
  // spectral lines: bins far above the medians of the bins on either side
  // of them (a steep but smooth spectrum is above one side only). Near 1
  // for tones, near 0 for noise of any colour.
  double line_share(int64_t start);

 private:
  probe analyse(int64_t start);
  int32_t lags() const { return longest_ + 2 * reach + 1; }
  // The correlation at lag `lag` (0 <= lag <= longest): cross sums
  // interpolated, the energy of the later stretch blended linearly.
  double value(double lag) const;
  // The product of the transforms of samples[reach .. + width) and of all
  // the probe's samples, whose transform back is the cross sums
  // of the first with the second `lag` later, for lag -reach .. longest +
  // reach: both stretches packed as the real and imaginary parts of one
  // transform. Conjugated, for the way back by the same transform. Bin k
  // goes to take(k, product).
  template <class Take>
  void cross_product(const sample_buffer& samples, Take&& take);
  // The energies of the probe's samples: of its first stretch, and of the
  // stretch `lag` later for every lag.
  void energies(const sample_buffer& samples);

  const region_signal& x_;
  int32_t shortest_;
  int32_t longest_;
  int64_t width_;
  int32_t size_;
  std::vector<cplx> data_;
  std::vector<cplx> other_;
  // The first probe's product less i times the second's: both go back
  // through one transform, the first as its real part and the second as
  // its imaginary part.
  std::vector<cplx> products_;
  std::vector<double> cross_;
  std::vector<double> later_;
  sample_buffer local_;           // the samples for line_share
  sample_buffer first_samples_;   // of the probes whose cross sums go back together
  sample_buffer second_samples_;
  double first_energy_ = 0.0;
};

// Where the probes of `length` samples start: as many as fit in the loud
// part, up to most_probes, spread evenly over it.
std::vector<int64_t> probe_starts(region_part loud, int64_t length);

// Probes agree on a multiple of each other's period within 1%: a probe may
// take a multiple of the period, and the weighing settles which one it is.
inline constexpr double close_multiple = 0.01;
// A pitch under vibrato of up to a semitone either way may agree within
// this much, where no run agrees more closely.
inline constexpr double vibrato_width = 0.13;

// The longest run of clear probes whose periods agree `within` (a share of
// the period), or within close_multiple of a small whole ratio, with the median of their periods,
// each brought back to the first's, and the spread between their quartiles.
// `count` is 0 where no probe is clear.
struct pitch_run {
  std::size_t first = 0;
  std::size_t count = 0;
  double coarse = 0.0;
  double spread = 0.0;
};
pitch_run longest_agreeing_run(const std::vector<probe>& found, double within = close_multiple);

// Where the pitch of the run is trusted: where the run ends inside the loud
// part, the probe at its end may reach into what follows, so up to its
// middle.
region_part pitched_part(const std::vector<probe>& found, const pitch_run& run, region_part loud);

// What the probes say of the loud part: where the pitch holds and roughly
// what it is.
struct probed_pitch {
  std::vector<probe> found;
  pitch_run run;    // the run the steady part is sought in
  probe_lags lags;  // the lags of the pass that found it
  // The probes agree loosely over more of the part than closely: a pitch
  // under vibrato or drifting, which the contour tells from notes that
  // share no period.
  bool may_move = false;
  // Most probes of a pass clearly repeat: a voice or an instrument whose
  // pitch moves, never noise.
  bool voiced = false;
};

// Probes over the loud part, and the run of them that agrees: first for
// periods up to 1/25 s, which nearly every tone has and whose transforms are
// a quarter of the longest's at 48000 samples a second; as far as the
// longest only where no period holds over enough of them. Refused where no
// run agrees over a quarter of the probes.
result<probed_pitch, no_period> probe_pitch(const region_signal& x, region_part loud, const periods_wanted& wanted,
                                            double sample_rate);

}  // namespace period_stages

}  // namespace partigen
