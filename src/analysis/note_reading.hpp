#pragma once

// One found note read as a tone.

#include "analysis/notes.hpp"
#include "analysis/tone.hpp"
#include "common/result.hpp"
#include "common/sample_source.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

namespace partigen {

// Reads notes[which] as read_tone does, over its own samples, the first
// note from `first` and the last to `last`: the edges of the recording
// around them hold no other note, and a note alone in the recording is then
// read as the whole recording is. (Between two notes lie the tail of one and
// the start of the other, which the search may find steadier.) Over the
// tail of the note before,
// or under the start of the next, the search may find the period the two
// notes share: a reading whose fundamental lies a whole number of times
// (2 or more) under both this note's pitch, as its frames held it, and its
// neighbour's. The note is then read again near the pitch its frames held,
// as it is where the search finds no period in a note that touches a
// neighbour (two notes with no common period). A note that touches none
// keeps the search's reading, or its refusal.
result<tone_reading, tone_failure> read_note(const sample_source& samples, double sample_rate,
                                             std::span<const found_note> notes, std::size_t which, int64_t first,
                                             int64_t last);

}  // namespace partigen
