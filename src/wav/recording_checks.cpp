/*
 * Checks a recording before analysis: float samples must be finite and no larger than
 * largest_sample, and the rate must not be 0.
 */
#include "wav/recording_checks.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace partigen {

read_result<> check_sample_values(const wav_recording& recording) {
  // Integer samples are at most 2^31 in size: only floats can fail.
  if (recording.encoding.type == sample_type::integer) return {};
  // Float samples are read 4096 frames at a time as doubles, so the whole recording is never
  // copied at once. The index reported counts from the first frame.
  constexpr int64_t block = 1 << 12;
  const int64_t frames = recording.samples.size();
  std::vector<double> part;
  for (int64_t from = 0; from < frames; from += block) {
    part.resize(static_cast<std::size_t>(std::min(block, frames - from)));
    recording.samples.read(from, part);
    for (std::size_t i = 0; i < part.size(); ++i) {
      if (!std::isfinite(part[i]) || std::fabs(part[i]) > largest_sample) {
        return read_failure{read_fault::unsupported_format, "sample " + std::to_string(from + static_cast<int64_t>(i)) +
                                                                " is not a finite number of a usable size\n"};
      }
    }
  }
  return {};
}

read_result<> check_sample_rate(const wav_recording& recording) {
  if (recording.sample_rate != 0) return {};
  return read_failure{read_fault::unsupported_format, "the file gives a sample rate of 0 Hz\n"};
}

}  // namespace partigen
