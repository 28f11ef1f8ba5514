#pragma once

// A region of a recording at a lower rate, for following its pitch: every
// `factor`th sample of it after a low-pass filter, so that the pitch
// follower's windows, which reach two of the lowest periods, hold fewer
// samples and cost less to transform.

#include "common/sample_source.hpp"

#include <cstdint>
#include <vector>

namespace partigen {

class decimated_samples final : public sample_source {
 public:
  // Sample j is the filtered recording at sample first + j * factor;
  // samples outside first..last count as silence.
  decimated_samples(const sample_source& samples, int64_t first, int64_t last, int32_t factor);

  int64_t size() const override { return size_; }
  void read(int64_t first, std::span<double> out) const override;

 private:
  const sample_source& samples_;
  int64_t first_;
  int64_t last_;
  int32_t factor_;
  int64_t size_;
  std::vector<double> taps_;  // odd in number, centred
};

}  // namespace partigen
