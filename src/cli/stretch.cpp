/*
 * Completes the analysed stretch when no end was given, and checks the options and the stretch
 * before anything is analysed or written. Each check that fails returns a bad_stretch failure
 * whose text is the whole message. tone_region calls the first complete_stretch with no cap and
 * then check_region; the canonical header's run caps the stretch at max_points and can go on to
 * check_stretch.
 */
#include "cli/stretch.hpp"

#include "analysis/spectrum.hpp"
#include "wav/wav_header.hpp"

#include <algorithm>
#include <cstdio>

namespace partigen {

namespace {
run_failure bad_stretch(std::string message) { return {run_fault::bad_stretch, std::move(message)}; }
}  // namespace

sample_range complete_stretch(const run_options& options, int64_t frames, int64_t longest_default) {
  sample_range range{options.begin, options.end};
  // A nonzero end is taken as given, even if it lies before begin; check_region reports that case.
  if (options.end != 0) return range;
  if (options.length != 0) {
    // begin is widened before the addition, so a length near the int32 limit cannot overflow:
    // begin 100 and length 50 give end 150.
    range.end = int64_t{options.begin} + options.length;
  } else {
    // With 10000 frames and a default of 4096 the end is 4095; with no frames at all the end is
    // -1, and check_region then reports the stretch 0 to -1 as empty.
    range.end = std::min(frames, longest_default) - 1;
  }
  return range;
}

sample_range complete_stretch(const run_options& options, uint32_t data_size, uint16_t block_align) {
  // The data size is taken as a signed value, as the header field reads.
  return complete_stretch(options, canonical_frames(data_size, block_align), max_points);
}

run_result<> check_region(const run_options& options, const sample_range& range, int64_t samples) {
  char message[160];
  // The checks run in this order, and only the first one that fails is reported.
  if (options.quant < 1) return bad_stretch("-q must be at least 1\n");
  if (options.trunc > max_points) return bad_stretch("-t must be at most 4096\n");
  if (range.begin > range.end) {
    std::snprintf(message, sizeof message, "stretch %lld to %lld is empty\n", static_cast<long long>(range.begin),
                  static_cast<long long>(range.end));
    return bad_stretch(message);
  }
  // samples is a count, so the last valid index is samples - 1.
  if (range.begin < 0 || range.end >= samples) {
    std::snprintf(message, sizeof message, "stretch %lld to %lld lies outside the data (%lld samples)\n",
                  static_cast<long long>(range.begin), static_cast<long long>(range.end),
                  static_cast<long long>(samples));
    return bad_stretch(message);
  }
  return {};
}

run_result<> check_stretch(const run_options& options, const sample_range& range, int64_t samples) {
  if (run_result<> region = check_region(options, range, samples); !region) return region;
  const int64_t count = range.end - range.begin + 1;
  // The count is inclusive and the division truncates: 0 to 4095 with -q 3 gives 4096 samples and
  // 1365 points, while a stretch of 2 samples with -q 3 gives 0 points and fails.
  const int64_t points = count / options.quant;
  if (points < 1 || points > max_points) {
    char message[160];
    std::snprintf(message, sizeof message, "stretch of %lld samples makes %lld analysis points, not 1 to 4096\n",
                  static_cast<long long>(count), static_cast<long long>(points));
    return bad_stretch(message);
  }
  return {};
}

}  // namespace partigen
