#pragma once
// What the general reader passes on as the file says it, and an analysis
// must refuse: float samples that are no usable number, and a rate of 0.

#include "wav/read_failure.hpp"
#include "wav/wav_file.hpp"

namespace partigen {

// Sums of many samples and the transform of them stay far inside the range
// of a double as long as no sample is larger than this.
inline constexpr double largest_sample = 1e15;

// Every sample finite and at most largest_sample in size; the first that is
// not fails with its index. Integer samples always pass.
read_result<> check_sample_values(const wav_recording& recording);

// A rate other than 0, for an analysis that measures time or pitch.
read_result<> check_sample_rate(const wav_recording& recording);

}  // namespace partigen
