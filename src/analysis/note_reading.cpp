#include "analysis/note_reading.hpp"

#include <algorithm>
#include <cmath>

namespace partigen {

namespace {

// How near a whole number the ratio of two pitches must lie, in cents, for
// one to be a harmonic of the other: the frames' pitch is a rough one,
// and a struck string's stretched partials pull it sharp.
constexpr double harmonic_cents = 50.0;
constexpr int highest_shared_harmonic = 8;

// The whole number 2..8 that `ratio` lies within harmonic_cents of, or 0.
int harmonic_number(double ratio) {
  for (int k = 2; k <= highest_shared_harmonic; ++k)
    if (std::fabs(1200.0 * std::log2(ratio / k)) <= harmonic_cents) return k;
  return 0;
}

// Whether a period read over the note is one its frames' period and a
// neighbour's both divide, other multiples of it: two notes heard together.
bool shared_by_two_notes(double read_period, double own_period, double neighbour_period) {
  const int own = harmonic_number(read_period / own_period);
  const int neighbour = harmonic_number(read_period / neighbour_period);
  return own != 0 && neighbour != 0 && own != neighbour;
}

}  // namespace

result<tone_reading, tone_failure> read_note(const sample_source& samples, double sample_rate,
                                             std::span<const found_note> notes, std::size_t which, int64_t first,
                                             int64_t last) {
  const found_note& note = notes[which];
  const int64_t from = which > 0 ? note.start : std::min(first, note.start);
  const int64_t to = which + 1 < notes.size() ? note.end : std::max(last, note.end);
  result<tone_reading, tone_failure> reading = read_tone(samples, sample_rate, from, to, tone_request{});
  const bool after_one = which > 0 && notes[which - 1].ends_at_next;
  const bool before_one = note.ends_at_next && which + 1 < notes.size();
  // A note that sounds with no neighbour has only its own pitch to give:
  // the search's verdict on it stands, as --auto's on the recording would.
  if (!after_one && !before_one) return reading;
  if (reading) {
    const double period = reading->taken.period;
    const bool with_previous = after_one && shared_by_two_notes(period, note.period, notes[which - 1].period);
    const bool with_next = before_one && shared_by_two_notes(period, note.period, notes[which + 1].period);
    if (!with_previous && !with_next) return reading;
  }
  tone_request near_its_pitch;
  near_its_pitch.source = tone_request::period_from::hint;
  near_its_pitch.period = note.period;
  result<tone_reading, tone_failure> near = read_tone(samples, sample_rate, from, to, near_its_pitch);
  return near ? std::move(near) : std::move(reading);
}

}  // namespace partigen
