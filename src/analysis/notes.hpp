#pragma once

// The notes of a recording: where each begins, ends its attack and ends,
// and roughly what pitch it holds, from the level and the pitch frame by
// frame. Each note is then read as a tone of its own (read_tone).

#include "analysis/notes/frame_track.hpp"
#include "common/sample_source.hpp"

#include <cstdint>
#include <vector>

namespace partigen {

// A stretch of a note whose pitch could not be followed: a breath, a noisy
// attack, a drop into the noise. Samples first..last, both included.
struct unread_part {
  int64_t first = 0;
  int64_t last = 0;
};

struct found_note {
  int64_t start = 0;       // the onset, in samples of the recording
  int64_t attack_end = 0;  // where the level first comes near its top
  int64_t end = 0;         // the last sample, included
  // What ends it: the next note's onset, or its fall into silence (or
  // into the noise, or into what has no pitch).
  bool ends_at_next = false;
  // Whether it starts where a new pitch held, with no onset (legato).
  bool starts_at_new_pitch = false;
  // The median of the periods heard along it, in samples: a rough pitch,
  // to a few cents.
  double period = 0.0;
  std::vector<unread_part> unread;
};

struct note_search {
  std::vector<found_note> notes;
  // Pitched stretches too short to be a note (under `shortest_note`): what
  // a caller names when no note was found in them.
  int32_t too_short = 0;
  frame_track track;
};

// The lowest pitch followed, in Hz: below the lowest note of a piano's
// first octave but one, and above the hum of a room.
inline constexpr double lowest_note_frequency = 40.0;

// The shortest note taken, in seconds: a few periods of the lowest notes,
// and shorter than any note a player articulates.
inline constexpr double shortest_note = 0.06;

// The longest period the notes are followed down to, in samples.
inline constexpr int64_t longest_note_period = 4096;

// How low the pitch is followed: from lowest_note_frequency, or from the
// longest period (10.8 Hz at 44100 Hz), where windows of twice it blur an
// onset over 190 ms; or first from lowest_note_frequency and, where that
// finds no note, again from the longest period.
enum class note_reach { usual, lowest, lowest_where_none };

// The lowest pitch followed with `reach` at `sample_rate`, in Hz (the
// lowest of the two with lowest_where_none).
double lowest_note_pitch(double sample_rate, note_reach reach);

// The notes in samples first..last (both included; clipped to the
// recording) at `sample_rate`, in order, none overlapping. With
// lowest_where_none and no note found, the search from
// lowest_note_frequency is what is returned, for what it says of why.
note_search find_notes(const sample_source& samples, double sample_rate, int64_t first, int64_t last,
                       note_reach reach = note_reach::usual);

}  // namespace partigen
