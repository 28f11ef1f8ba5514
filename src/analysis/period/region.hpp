#pragma once

// The region searched: its samples less their mean, read only where a stage
// needs them, what it holds as a whole, and its loud part.

#include "analysis/period/basics.hpp"
#include "common/sample_source.hpp"

#include <cstdint>
#include <span>

namespace partigen {

namespace period_stages {

// The region less its mean, read where it is needed: the search looks at
// parts of a long recording, and reads only those, so that nothing as
// long as the whole region is made.
class region_signal {
 public:
  region_signal(const sample_source& samples, int64_t first, int64_t size, double mean)
      : samples_(samples), first_(first), size_(size), mean_(mean) {}

  int64_t size() const { return size_; }

  // x[from .. from + count), which must lie inside the region.
  void copy(int64_t from, int64_t count, sample_buffer& out) const;
  // x[from .. from + out.size()) into room the caller holds (a transform's
  // own, say), which must lie inside the region.
  void copy(int64_t from, std::span<double> out) const;
  // The same through the filter (-1, 4, 10, 4, -1) / 16, which keeps
  // three quarters of the amplitude at a quarter of the sample rate and
  // falls to nothing at half of it: noise there, which interpolation
  // between samples keeps less of than at whole samples, would otherwise
  // pull the energy of a stretch read between samples down, and the
  // correlation peak towards half-sample lags. Filtering both stretches
  // alike moves no peak. Two samples before `from` and after the end must
  // lie inside the region too.
  void smoothed(int64_t from, int64_t count, sample_buffer& out) const;
  sample_buffer window(int64_t from, int64_t count) const;

  // The sum of squares of x[from .. from + count).
  double energy(int64_t from, int64_t count) const;

 private:
  // The samples x[from .. from + count) as they are, into scratch_.
  void read(int64_t from, int64_t count) const;

  const sample_source& samples_;
  int64_t first_;
  int64_t size_;
  double mean_;
  mutable sample_buffer scratch_;
};

// What the region holds as a whole, read a block at a time: whether all its
// samples are the same, and their mean. The sum is formed in the same eight
// interleaved partial sums as sum_kernels::sum over the whole region, so
// the mean is the same to the bit.
struct region_outline {
  bool silent = true;
  double mean = 0.0;
};
region_outline outline(const sample_source& samples, int64_t first, int64_t n);

// Mean square of x over [from, from + count), in dB (very low for silence).
double level_db(const region_signal& x, int64_t from, int64_t count);

// The loud part: from the first to the last frame within 30 dB of the
// loudest, less what those two frames hold before and after the tone.
region_part loud_part(const region_signal& x, int64_t frame);

}  // namespace period_stages

}  // namespace partigen
