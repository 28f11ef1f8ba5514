#include "analysis/notes_heard.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/numeric.hpp"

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

}  // namespace

std::optional<notes_heard> notes_around(const sample_source& samples, double sample_rate, int64_t first, int64_t last,
                                        const tone_reading& reading) {
  if (!reading.found || last <= first) return std::nullopt;
  const double region = static_cast<double>(last - first + 1);
  if (static_cast<double>(reading.found->steady_count) >= steady_share_of_one_note * region) return std::nullopt;
  return notes_in(samples, sample_rate, first, last, 0.5 * (reading.taken.first + reading.taken.end));
}

std::optional<notes_heard> notes_unread(const sample_source& samples, double sample_rate, int64_t first, int64_t last) {
  if (last <= first) return std::nullopt;
  return notes_in(samples, sample_rate, first, last, std::nullopt);
}

}  // namespace partigen
