#include "analysis/notes_heard.hpp"

#include "analysis/numeric.hpp"
#include "analysis/period/lag_correlation.hpp"
#include "analysis/resample.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace partigen {

namespace {

// A steady part this share of the region or more leaves no room for
// another note worth naming: the search for notes, which costs more than
// the reading, is then skipped.
constexpr double steady_share_of_one_note = 0.5;
// Notes side by side this near in pitch are taken as one: a tremolo, a
// swell or a breath splits one note into several of one pitch, and
// repeating a note changes nothing of what is read.
constexpr double same_pitch_cents = 100.0;
// Each of several notes must hold its pitch: this share of its pitched
// frames within `held_cents` of its median, over `shortest_held` seconds
// at least. A glide of the voice, which the search splits where it has
// moved far enough, holds none.
constexpr double held_share = 0.6;
constexpr double held_cents = 50.0;
constexpr double shortest_held = 0.1;

double cents_between(double period_a, double period_b) { return 1200.0 * std::fabs(std::log2(period_a / period_b)); }

// Notes in a row of about one pitch, as one: samples first..last of the
// recording and the index of the first of them.
struct note_group {
  std::size_t first_note = 0;
  std::size_t last_note = 0;
};

std::vector<note_group> groups_of(const std::vector<found_note>& notes) {
  std::vector<note_group> groups;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (!groups.empty() && cents_between(notes[i].period, notes[i - 1].period) <= same_pitch_cents) {
      groups.back().last_note = i;
    } else {
      groups.push_back({i, i});
    }
  }
  return groups;
}

// Whether the group holds one pitch, from the track's frames over it.
bool holds_pitch(const note_search& search, const note_group& group, double sample_rate) {
  const found_note& first = search.notes[group.first_note];
  const found_note& last = search.notes[group.last_note];
  if (static_cast<double>(last.end - first.start + 1) < shortest_held * sample_rate) return false;
  std::vector<double> periods;
  const frame_track& track = search.track;
  for (std::size_t i = 0; i < track.frames.size(); ++i) {
    const int64_t centre = track.centre(i);
    if (centre >= first.start && centre <= last.end && track.frames[i].period > 0.0)
      periods.push_back(track.frames[i].period);
  }
  if (periods.empty()) return false;
  std::vector<double> sorted = periods;
  const double median = upper_median(sorted);
  const auto near = std::count_if(periods.begin(), periods.end(),
                                  [&](double p) { return cents_between(p, median) <= held_cents; });
  return static_cast<double>(near) >= held_share * static_cast<double>(periods.size());
}

std::optional<notes_heard> notes_in(const sample_source& samples, double sample_rate, int64_t first, int64_t last,
                                    std::optional<double> middle) {
  const note_search search = find_notes(samples, sample_rate, first, last);
  const std::vector<note_group> groups = groups_of(search.notes);
  if (groups.size() < 2) return std::nullopt;
  const auto held = std::count_if(groups.begin(), groups.end(),
                                  [&](const note_group& group) { return holds_pitch(search, group, sample_rate); });
  if (held < 2) return std::nullopt;
  notes_heard out;
  out.count = static_cast<int32_t>(groups.size());
  if (!middle) return out;
  // The group that holds the middle of the periods read, or the nearest.
  std::size_t best = 0;
  double nearest = INFINITY;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const double start = static_cast<double>(search.notes[groups[g].first_note].start);
    const double end = static_cast<double>(search.notes[groups[g].last_note].end);
    const double away = std::max({0.0, start - *middle, *middle - end});
    if (away < nearest) {
      nearest = away;
      best = g;
    }
  }
  out.read = static_cast<int32_t>(best) + 1;
  out.note = search.notes[groups[best].first_note];
  out.note.end = search.notes[groups[best].last_note].end;
  return out;
}

// The level of the region every 10 ms: a pass that costs little beside
// the search for notes, which follows the pitch frame by frame.
constexpr double block_seconds = 0.01;
// A rise of this much within three blocks is an onset; a drop this far
// under the loudest block is silence; the loud part is within
// `loud_db` of it.
constexpr double onset_db = 9.0;
constexpr double silent_db = 45.0;
constexpr double loud_db = 30.0;
constexpr std::size_t onset_blocks = 3;
constexpr std::size_t gap_blocks = 3;
// The loud part is probed at this many places, each this many periods of
// the tone read long, where within `probed_db` of the loudest block; a
// probe that correlates less than `still_the_note` with itself a period
// later holds something else (vibrato of a semitone keeps far above it).
constexpr int probes = 12;
constexpr double probe_periods = 4.0;
constexpr int64_t reach = interpolation_reach;
constexpr double probed_db = 20.0;
constexpr double still_the_note = 0.5;

std::vector<double> block_levels(const sample_source& samples, int64_t first, int64_t last, int64_t block) {
  std::vector<double> levels;
  std::vector<double> values(static_cast<std::size_t>(block));
  for (int64_t from = first; from + block - 1 <= last; from += block) {
    samples.read(from, values);
    double sum = 0.0;
    double square = 0.0;
    for (const double v : values) {
      sum += v;
      square += v * v;
    }
    const double n = static_cast<double>(block);
    const double power = square / n - (sum / n) * (sum / n);
    levels.push_back(power > 0.0 ? 10.0 * std::log10(power) : -300.0);
  }
  return levels;
}

// How well `count` samples from `from` repeat `period` samples later:
// their normalised correlation, the later stretch interpolated at the
// fractional period, as the period search weighs it.
double repeats_after(const sample_source& samples, int64_t from, int64_t count, double period) {
  period_stages::sample_buffer x(at(count + static_cast<int64_t>(std::ceil(period)) + 2 * reach));
  samples.read(from - reach, x);
  return period_stages::correlation_at(x, reach, count, period);
}

// Whether the region may hold more than the note read, from its level
// and from whether it repeats at the period read, both cheap beside the
// search for notes, which follows the pitch frame by frame: an onset
// after the first, a silence between sounds, or a loud stretch that does
// not repeat at the period read (a legato change of pitch leaves the
// level as it was).
bool may_hold_several(const sample_source& samples, double sample_rate, int64_t first, int64_t last,
                      const tone_reading& reading) {
  const auto block = std::max<int64_t>(1, static_cast<int64_t>(block_seconds * sample_rate));
  const std::vector<double> levels = block_levels(samples, first, last, block);
  if (levels.size() < 2 * onset_blocks) return false;
  const double loudest = *std::max_element(levels.begin(), levels.end());
  std::size_t loud_first = 0;
  while (levels[loud_first] < loudest - loud_db) ++loud_first;
  std::size_t loud_last = levels.size() - 1;
  while (levels[loud_last] < loudest - loud_db) --loud_last;
  std::size_t quiet = 0;
  for (std::size_t i = loud_first + 1; i <= loud_last; ++i) {
    if (levels[i] < loudest - silent_db) {
      if (++quiet >= gap_blocks) return true;
      continue;
    }
    quiet = 0;
    if (i >= loud_first + 2 * onset_blocks && levels[i] > loudest - loud_db) {
      const double before = *std::min_element(levels.begin() + static_cast<std::ptrdiff_t>(i - onset_blocks),
                                              levels.begin() + static_cast<std::ptrdiff_t>(i));
      if (levels[i] - before >= onset_db) return true;
    }
  }
  const double period = reading.taken.period;
  const int64_t span = std::max(static_cast<int64_t>(std::ceil(probe_periods * period)), block);
  const int64_t room = static_cast<int64_t>(std::ceil(period)) + reach;
  for (int p = 0; p < probes; ++p) {
    const std::size_t i = loud_first + (loud_last - loud_first) * static_cast<std::size_t>(p) / (probes - 1);
    if (levels[i] < loudest - probed_db) continue;
    const int64_t from = first + static_cast<int64_t>(i) * block;
    if (from - reach < first || from + span + room > last) continue;
    if (repeats_after(samples, from, span, period) < still_the_note) return true;
  }
  return false;
}

}  // namespace

std::optional<notes_heard> notes_around(const sample_source& samples, double sample_rate, int64_t first, int64_t last,
                                        const tone_reading& reading) {
  if (!reading.found || last <= first) return std::nullopt;
  const double region = static_cast<double>(last - first + 1);
  if (static_cast<double>(reading.found->steady_count) >= steady_share_of_one_note * region) return std::nullopt;
  if (!may_hold_several(samples, sample_rate, first, last, reading)) return std::nullopt;
  return notes_in(samples, sample_rate, first, last, 0.5 * (reading.taken.first + reading.taken.end));
}

std::optional<notes_heard> notes_unread(const sample_source& samples, double sample_rate, int64_t first, int64_t last) {
  if (last <= first) return std::nullopt;
  return notes_in(samples, sample_rate, first, last, std::nullopt);
}

}  // namespace partigen
