#include "analysis/notes.hpp"

#include "analysis/notes/noise_level.hpp"
#include "analysis/numeric.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <utility>

namespace partigen {

namespace {

// Frames 5 ms apart: an onset is placed within a few milliseconds, and a
// note of 60 ms still spans a dozen frames.
constexpr double hop_seconds = 0.005;
// A frame is heard within 60 dB of the loudest and 10 dB above the noise.
constexpr double heard_below_peak_db = 60.0;
constexpr double heard_above_noise_db = 10.0;
// The noise lies at least this far under the median level of the frames
// with a pitch; anything louder is the notes' own quiet parts.
constexpr double noise_under_notes_db = 20.0;
// A frame whose normalised difference at its period stays under this
// repeats clearly enough to have a pitch.
constexpr double pitched_aperiodicity = 0.3;
// An onset: the level rises by this much above its lowest within the
// last 30 ms. Slow swells and tremolo rise far less in that time.
constexpr double onset_rise_db = 9.0;
constexpr double onset_lookback_seconds = 0.03;
// The rise that an onset starts from: one that had risen by less than this
// over the 30 ms before it.
constexpr double still_rising_db = 3.0;
// A new pitch: one that lies further than this from the note's (the
// median of its last 200 ms) for at least 80 ms, and holds. Vibrato of up
// to two semitones each way at 5.5 Hz strays so far for less than 70 ms of
// each cycle.
constexpr double new_pitch_cents = 70.0;
constexpr double new_pitch_seconds = 0.08;
constexpr double note_pitch_seconds = 0.2;
constexpr double widest_wander_cents = 250.0;
// A note ends where it has been silent for this long, or has had no pitch
// for the longer time.
constexpr double silence_ends_seconds = 0.03;
constexpr double no_pitch_ends_seconds = 0.2;
// A stretch without a pitch inside a note is marked from this length on.
constexpr double unread_from_seconds = 0.02;

double cents_of(double period) { return -1200.0 * std::log2(period); }

double median_of(std::vector<double> values) {
  return values.empty() ? 0.0 : upper_median(std::span<double>(values));
}

// What the walk through the frames keeps of the note it is in.
struct open_note {
  std::size_t start = 0;       // first frame
  int64_t start_sample = 0;
  std::vector<double> cents;   // pitched frames' pitches, in order
  std::vector<std::pair<std::size_t, double>> recent;  // frames' pitches over the last 200 ms
  std::size_t last_pitched = 0;
  std::size_t last_on_pitch = 0;
  std::size_t last_heard = 0;
  // Frames of a chord with the note before, or with the next one.
  std::size_t chord_frames = 0;
  bool at_onset = false;
  bool at_new_pitch = false;  // opened where a new pitch held
  std::optional<std::size_t> straying_since;  // first frame of a run off the note's pitch
  // The note's pitch when that run began, where the note had sounded a
  // whole window by then: what the run is weighed against, so that a new
  // pitch that holds, and the glide to it, cannot pull the median along
  // until the new pitch no longer looks new. Earlier, the median of the
  // few frames heard may sit to one side of a vibrato, and the run is
  // weighed against the median as it moves.
  std::optional<double> straying_from;
  std::vector<double> straying;
};

class note_walk {
 public:
  note_walk(const sample_source& samples, double rate, int64_t first, int64_t last, frame_track track)
      : samples_(samples), first_(first), last_(last) {
    search_.track = std::move(track);
    const std::vector<track_frame>& frames = search_.track.frames;
    const double hop = static_cast<double>(search_.track.hop);
    frames_per_second_ = rate / hop;
    rate_ = rate;
    longest_ = static_cast<double>(search_.track.longest_period) - 1.0;
    double loudest = -300.0;
    std::vector<judged_frame> judged;
    judged.reserve(frames.size());
    for (const track_frame& f : frames) {
      loudest = std::max(loudest, f.level_db);
      judged.push_back({f.level_db, has_pitch(f)});
    }
    const double quiet = noise_level_db(judged, noise_under_notes_db);
    noise_db_ = quiet;
    heard_db_ = std::max(quiet + heard_above_noise_db, loudest - heard_below_peak_db);
  }

  note_search walk() {
    const std::vector<track_frame>& frames = search_.track.frames;
    const std::size_t change = frames_for(new_pitch_seconds);
    const std::size_t window = frames_for(note_pitch_seconds);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const bool onset = rises(i);
      if (onset) last_onset_ = i;
      if (!note_) {
        if (pitched(i)) open(i);
        continue;
      }
      open_note& note = *note_;
      if (onset && i > note.start + change / 2) {
        close(i - 1, true);
        open(i);
        continue;
      }
      if (!heard(i)) {
        if (i - note.last_heard >= frames_for(silence_ends_seconds)) close(note.last_pitched, false);
        continue;
      }
      note.last_heard = i;
      if (!pitched(i)) {
        if (i - note.last_pitched >= frames_for(no_pitch_ends_seconds)) close(note.last_pitched, false);
        continue;
      }
      const double cents = cents_of(frames[i].period);
      // The note's pitch: the median of every pitch it held over the last
      // 200 ms, so that it follows a drift and sits in the middle of a
      // vibrato.
      while (!note.recent.empty() && note.recent.front().first + window < i) note.recent.erase(note.recent.begin());
      std::vector<double> recent;
      for (const auto& [frame, held] : note.recent) recent.push_back(held);
      const double median = recent.empty() ? median_of(note.cents) : median_of(std::move(recent));
      const double reference = note.straying_since ? note.straying_from.value_or(median) : median;
      const double off = cents - reference;
      const bool chord_with_previous = previous_cents_ && multiple_of(*previous_cents_ - cents);
      if (!chord_with_previous && !(note.cents.size() >= change && multiple_of(-off))) note.recent.emplace_back(i, cents);
      if ((note.cents.empty() && !chord_with_previous) || (!note.cents.empty() && std::fabs(off) <= new_pitch_cents)) {
        note.straying_since.reset();
        note.cents.push_back(cents);
        note.last_pitched = i;
        note.last_on_pitch = i;
        continue;
      }
      note.last_pitched = i;
      // A chord with the tail of the note before: not this note's pitch.
      if (previous_cents_ && multiple_of(*previous_cents_ - cents)) {
        ++note.chord_frames;
        continue;
      }
      // A period that is a multiple of the note's own is a chord's (the note
      // under the start of the next, which its onset splits off): no note.
      if (note.cents.size() >= change && multiple_of(-off)) {
        ++note.chord_frames;
        continue;
      }
      if (!note.straying_since) {
        note.straying_since = i;
        note.straying_from.reset();
        if (i >= note.start + window) note.straying_from = reference;
        note.straying.clear();
      }
      note.straying.push_back(cents);
      const auto [low, high] = std::minmax_element(note.straying.begin(), note.straying.end());
      if (*high - *low > 2.0 * new_pitch_cents) {
        note.straying_since = i;
        note.straying.assign(1, cents);
      } else if (i + 1 - *note.straying_since >= change) {
        // A pitch a whole multiple above the note's that holds: the note's
        // pitch was a chord's, or the tracker's slip, and this is its own.
        if (multiple_of(off)) {
          note.cents = note.straying;
          note.recent.clear();
          note.straying_since.reset();
          note.last_on_pitch = i;
          continue;
        }
        // The new note starts at an onset near where the old pitch was
        // last heard, or else at the dip in the level between the two, where
        // the old one lets go and the new one comes in.
        std::size_t from = std::min(note.last_on_pitch + 1, *note.straying_since);
        const std::size_t reach = frames_for(onset_lookback_seconds);
        if (last_onset_ && *last_onset_ + reach >= from && *last_onset_ <= *note.straying_since &&
            *last_onset_ > note.start) {
          from = *last_onset_;
        } else {
          from = quietest_before(from, note.start);
        }
        std::vector<double> carried = note.straying;
        close(from - 1, true);
        open(from);
        note_->cents = std::move(carried);
        note_->at_new_pitch = true;
        note_->last_pitched = i;
        note_->last_on_pitch = i;
        note_->last_heard = i;
      }
    }
    if (note_) close(note_->last_pitched, false);
    join_glides(search_.notes);
    return std::move(search_);
  }

 private:
  std::size_t frames_for(double seconds) const {
    return static_cast<std::size_t>(std::max(1.0, std::round(seconds * frames_per_second_)));
  }
  bool heard(std::size_t i) const { return search_.track.frames[i].level_db >= heard_db_; }
  bool has_pitch(const track_frame& f) const {
    return f.aperiodicity <= pitched_aperiodicity && f.period >= 2.2 && f.period <= longest_;
  }
  bool pitched(std::size_t i) const { return heard(i) && has_pitch(search_.track.frames[i]); }
  // Whether `cents` is 2 to 6 times a frequency: the interval of a
  // harmonic over its fundamental.
  static bool multiple_of(double cents) {
    for (int k = 2; k <= 6; ++k)
      if (std::fabs(cents - 1200.0 * std::log2(static_cast<double>(k))) < new_pitch_cents) return true;
    return false;
  }
  // Whether frame i starts a rise of the level, or of the level of the
  // differences, by onset_rise_db within the last 30 ms (the first frame
  // of such a rise only).
  bool rises(std::size_t i) const {
    if (i < 2 || !heard(i)) return false;
    const bool before = heard(i - 1);
    return (rise(i, &track_frame::level_db) && !(before && rise(i - 1, &track_frame::level_db))) ||
           (rise(i, &track_frame::bright_db) && !(before && rise(i - 1, &track_frame::bright_db)));
  }
  bool rise(std::size_t i, double track_frame::*measure) const {
    const std::vector<track_frame>& frames = search_.track.frames;
    const std::size_t back = frames_for(onset_lookback_seconds);
    std::size_t lowest = i - 1;
    for (std::size_t j = i - std::min(i, back); j < i; ++j)
      if (frames[j].*measure < frames[lowest].*measure) lowest = j;
    if (frames[i].*measure - frames[lowest].*measure < onset_rise_db) return false;
    // A rise from a level that was itself still rising is the same swell
    // going on (a slow attack that speeds up again), not a new onset.
    double before = frames[lowest].*measure;
    for (std::size_t j = lowest - std::min(lowest, back); j < lowest; ++j) before = std::min(before, frames[j].*measure);
    return frames[lowest].*measure - before < still_rising_db;
  }

  void open(std::size_t i) {
    open_note note;
    // A note that starts with an onset starts where its rise does.
    const std::size_t reach = frames_for(onset_lookback_seconds) + frames_for(0.02);
    const std::size_t onset = last_onset_ && *last_onset_ <= i && i - *last_onset_ <= reach ? *last_onset_ : i;
    note.start = onset;
    note.at_onset = onset != i || (last_onset_ && *last_onset_ == i);
    if (note.at_onset) {
      note.start_sample = rise_start(onset);
    } else {
      note.start = swell_start(i);
      note.start_sample = centre(note.start) - search_.track.hop / 2;
    }
    note.last_pitched = i;
    note.last_on_pitch = i;
    note.last_heard = i;
    // The first frame of a note over the tail of the one before may hear
    // the two together: their common period is not this note's pitch.
    if (pitched(i)) {
      const double cents = cents_of(search_.track.frames[i].period);
      if (!(previous_cents_ && multiple_of(*previous_cents_ - cents))) note.cents.push_back(cents);
    }
    note_ = std::move(note);
  }

  void close(std::size_t last_frame, bool at_next) {
    open_note& note = *note_;
    const std::vector<track_frame>& frames = search_.track.frames;
    found_note found;
    found.start = std::max(first_, note.start_sample);
    found.end = std::min(last_, centre(last_frame) + search_.track.hop / 2);
    found.ends_at_next = at_next;
    found.starts_at_new_pitch = note.at_new_pitch;
    std::vector<double> periods;
    double top = -300.0;
    const std::size_t attack_reach = std::min(last_frame, note.start + frames_for(0.5));
    for (std::size_t j = note.start; j <= attack_reach; ++j) top = std::max(top, frames[j].level_db);
    found.attack_end = found.start;
    for (std::size_t j = note.start; j <= attack_reach; ++j) {
      if (frames[j].level_db >= top - 1.0) {
        found.attack_end = std::clamp(centre(j), found.start, found.end);
        break;
      }
    }
    const double reference = median_of(note.cents);
    // Runs of frames off the note's pitch, or with none: [since, j).
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::size_t unread_since = none;
    std::size_t pitched_frames = 0;
    const auto mark_unread = [&](std::size_t until) {
      if (unread_since != none && until - unread_since >= frames_for(unread_from_seconds)) {
        found.unread.push_back({std::max(found.start, centre(unread_since) - search_.track.hop / 2),
                                std::min(found.end, centre(until - 1) + search_.track.hop / 2)});
      }
      unread_since = none;
    };
    for (std::size_t j = note.start; j <= last_frame && last_frame >= note.start; ++j) {
      // Within the widest a note's pitch wanders (vibrato, drift) of its
      // median: the walk has split off any other pitch that held.
      const bool on_pitch = pitched(j) && std::fabs(cents_of(frames[j].period) - reference) <= widest_wander_cents;
      if (on_pitch) {
        periods.push_back(frames[j].period);
        ++pitched_frames;
        mark_unread(j);
      } else if (unread_since == none) {
        unread_since = j;
      }
    }
    if (last_frame >= note.start) mark_unread(last_frame + 1);
    note_.reset();
    const double seconds = static_cast<double>(found.end - found.start + 1) / rate_;
    const std::size_t span = last_frame >= note.start ? last_frame - note.start + 1 : 0;
    // A note holds its pitch, or a chord with its neighbour, for the
    // shortest note's time at least and for a quarter of its length; one
    // that starts with no onset holds its own pitch so long.
    const std::size_t held = pitched_frames + note.chord_frames;
    const std::size_t shortest = frames_for(shortest_note);
    if (seconds < shortest_note || held < shortest || 4 * held < span || pitched_frames == 0 ||
        (!note.at_onset && pitched_frames < shortest)) {
      if (span > 0) ++search_.too_short;
      return;
    }
    found.period = median_of(periods);
    previous_cents_ = at_next ? std::optional<double>(cents_of(found.period)) : std::nullopt;
    if (!search_.notes.empty() && search_.notes.back().end >= found.start) {
      search_.notes.back().end = found.start - 1;
      search_.notes.back().ends_at_next = true;
    }
    search_.notes.push_back(std::move(found));
  }

  int64_t centre(std::size_t i) const { return search_.track.centre(i); }

  // A pitch that glides on (a spoken vowel's fall, a synthesiser's drift)
  // strays from the note's as a new pitch does, and is split off; but the
  // pieces' own pitches then lie closer than a new note's would. Such
  // neighbours are one note, with the pitch of the longer.
  static void join_glides(std::vector<found_note>& notes) {
    std::size_t i = 1;
    while (i < notes.size()) {
      found_note& before = notes[i - 1];
      const found_note& after = notes[i];
      if (!after.starts_at_new_pitch || !before.ends_at_next || before.end + 1 < after.start ||
          std::fabs(cents_of(after.period) - cents_of(before.period)) >= new_pitch_cents) {
        ++i;
        continue;
      }
      if (after.end - after.start > before.end - before.start) before.period = after.period;
      before.end = after.end;
      before.ends_at_next = after.ends_at_next;
      before.unread.insert(before.unread.end(), after.unread.begin(), after.unread.end());
      notes.erase(notes.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }

  // The quietest frame from 60 ms before frame i up to it, after `floor`.
  std::size_t quietest_before(std::size_t i, std::size_t floor) const {
    const std::vector<track_frame>& frames = search_.track.frames;
    std::size_t quietest = i;
    const std::size_t back = frames_for(new_pitch_seconds);
    for (std::size_t j = i - std::min(i - std::min(i, floor + 1), back); j < i; ++j)
      if (frames[j].level_db < frames[quietest].level_db) quietest = j;
    return quietest;
  }

  // Where a note that comes out of the quiet with no onset (a slow swell,
  // a bow) begins: back from frame i while the level keeps falling and is
  // heard, for at most 200 ms.
  std::size_t swell_start(std::size_t i) const {
    const std::vector<track_frame>& frames = search_.track.frames;
    const std::size_t most = frames_for(no_pitch_ends_seconds);
    std::size_t j = i;
    while (j > 0 && i - j < most && frames[j - 1].level_db >= noise_db_ + heard_above_noise_db &&
           frames[j - 1].level_db <= frames[j].level_db + 1.0 && (search_.notes.empty() || centre(j - 1) > search_.notes.back().end))
      --j;
    return j;
  }

  // Where the rise that ends in onset frame i begins: the first 2 ms from
  // the quietest frame of the last 30 ms on whose level comes within
  // 30 dB of the rise's top, and 6 dB above that quietest frame.
  int64_t rise_start(std::size_t i) const {
    const std::vector<track_frame>& frames = search_.track.frames;
    const std::size_t back = frames_for(onset_lookback_seconds);
    std::size_t quietest = i;
    for (std::size_t j = i - std::min(i, back); j < i; ++j)
      if (frames[j].level_db < frames[quietest].level_db) quietest = j;
    double top = frames[i].level_db;
    for (std::size_t j = i; j < std::min(frames.size(), i + back); ++j) top = std::max(top, frames[j].level_db);
    const double threshold = std::max(frames[quietest].level_db + 6.0, top - 30.0);
    const int64_t from = std::max(first_, centre(quietest));
    const int64_t to = std::min(last_, centre(i) + search_.track.hop);
    const int64_t block = std::max<int64_t>(1, static_cast<int64_t>(std::lround(rate_ * 0.002)));
    if (to - from + 1 < block) return std::max(first_, centre(i) - search_.track.hop / 2);
    std::vector<double> x = samples_.values(from, to - from + 1);
    const int64_t step = std::max<int64_t>(1, block / 4);
    for (int64_t at_sample = 0; at_sample + block <= static_cast<int64_t>(x.size()); at_sample += step) {
      double sum = 0.0;
      for (int64_t j = at_sample; j < at_sample + block; ++j) sum += x[at(j)] * x[at(j)];
      const double mean = sum / static_cast<double>(block);
      if (mean > 0.0 && 10.0 * std::log10(mean) >= threshold) return from + at_sample;
    }
    return std::max(first_, centre(i) - search_.track.hop / 2);
  }

  const sample_source& samples_;
  int64_t first_;
  int64_t last_;
  note_search search_;
  double frames_per_second_ = 200.0;
  double rate_ = 1.0;
  double heard_db_ = -300.0;
  double noise_db_ = -300.0;
  double longest_ = 0.0;
  std::optional<open_note> note_;
  std::optional<std::size_t> last_onset_;
  // The pitch of the note just ended by the next one's onset, whose tail
  // may sound on under it.
  std::optional<double> previous_cents_;
};

}  // namespace

double lowest_note_pitch(double sample_rate, note_reach reach) {
  if (reach != note_reach::usual) return sample_rate / static_cast<double>(longest_note_period);
  return std::max(lowest_note_frequency, sample_rate / static_cast<double>(longest_note_period));
}

note_search find_notes(const sample_source& samples, double sample_rate, int64_t first, int64_t last,
                       note_reach reach) {
  if (reach == note_reach::lowest_where_none) {
    // Only then followed down to the lowest pitch: the longer windows that
    // takes blur the onsets of every other note.
    note_search usual = find_notes(samples, sample_rate, first, last, note_reach::usual);
    if (!usual.notes.empty()) return usual;
    note_search low = find_notes(samples, sample_rate, first, last, note_reach::lowest);
    return low.notes.empty() ? std::move(usual) : std::move(low);
  }
  first = std::max<int64_t>(first, 0);
  last = std::min<int64_t>(last, samples.size() - 1);
  const auto hop = std::max<int64_t>(1, std::lround(sample_rate * hop_seconds));
  const auto longest = std::clamp<int64_t>(static_cast<int64_t>(std::ceil(sample_rate / lowest_note_pitch(sample_rate, reach))),
                                           4, longest_note_period);
  // The pitch is followed at 22050 Hz or a little over: a rough pitch
  // needs no more, and the windows cost a quarter as much at half the rate.
  const auto decimation = static_cast<int32_t>(std::max(1.0, std::floor(sample_rate / 22050.0)));
  frame_track track = track_frames(samples, first, last, hop, longest, decimation);
  if (last < first) return {{}, 0, std::move(track)};
  return note_walk(samples, sample_rate, first, last, std::move(track)).walk();
}

}  // namespace partigen
