#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace partigen {

// Samples read where they are needed. A long recording is never held
// decoded as a whole: the search for its period and the analysis read the
// stretches they look at, and the passes over all of it go a block at a
// time, so the memory used does not grow with the recording.
class sample_source {
 public:
  virtual ~sample_source() = default;

  virtual int64_t size() const = 0;

  // out[i] = sample first + i. Samples first .. first + out.size() - 1
  // must exist.
  virtual void read(int64_t first, std::span<double> out) const = 0;

  // Samples first .. first + count - 1, which must exist.
  std::vector<double> values(int64_t first, int64_t count) const;
};

// Samples already in memory, read as they are.
class sample_span final : public sample_source {
 public:
  explicit sample_span(std::span<const double> samples) : samples_(samples) {}

  int64_t size() const override { return static_cast<int64_t>(samples_.size()); }
  void read(int64_t first, std::span<double> out) const override;

 private:
  std::span<const double> samples_;
};

}  // namespace partigen
