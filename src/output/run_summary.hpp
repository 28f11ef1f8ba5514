#pragma once

#include "analysis/envelopes.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace partigen {

// What a run read, found and wrote, for the machine-readable report.
struct run_summary {
  struct format_summary {
    std::string reader;  // "canonical": the 44-byte header; "general": any WAV file
    std::string encoding;  // "16-bit integer", "32-bit float", "Vorbis", ...
    uint32_t channels = 0;
    uint32_t sample_rate = 0;
    int64_t frames = 0;
    std::string container = "wav";  // "wav", "aiff", "flac", "mp3", "ogg-vorbis", ...
    std::optional<uint32_t> bitrate;  // bits per second, for the lossy codecs
  };
  struct tone_summary {
    double period = 0.0;  // samples
    double frequency = 0.0;  // Hz
    std::string note;  // "D3"
    double cents = 0.0;
    int32_t periods = 0;  // whole periods laid onto the points
    int32_t groups = 0;
    // Where the period was searched for: how far the pitch moved (cents
    // between the 5th and 95th percentiles) and the vibrato rate (Hz; 0
    // where there is none).
    std::optional<double> spread_cents;
    std::optional<double> vibrato_rate;
    // How sure the pitch is, from 0 to 1, where it was searched for.
    std::optional<double> confidence;
    // The cents between the lowest and the highest rank, 0 for one rank,
    // where the period was searched for.
    std::optional<double> ranks_cents;
    // dB per second the level fell over the periods read, for a decaying note.
    std::optional<double> decay;
  };
  struct harmonic {
    int32_t number = 0;
    double magnitude = 0.0;
    int level = 0;
    std::optional<double> ratio;  // the partial's frequency over the fundamental's, where measured
  };

  // With --notes: each note found, read as a run of its own.
  struct note_summary;
  std::vector<note_summary> notes;
  // Without --notes, where the recording holds several notes: how many,
  // which one was read (from 1) and why.
  struct notes_seen {
    int32_t count = 0;
    int32_t read = 0;
    std::string why;
  };
  std::optional<notes_seen> several_notes;

  std::string input;  // as given: bytes, not necessarily UTF-8
  std::optional<format_summary> format;
  std::optional<double> first;  // the analysed stretch; fractional with a known period
  std::optional<double> last;
  int32_t quant = 1;
  std::optional<tone_summary> tone;
  std::optional<int32_t> points;
  std::optional<double> peak;
  std::vector<harmonic> harmonics;
  std::vector<std::string> files;  // written
  // With --envelopes: each harmonic frame by frame, and the rate that
  // turns the frames' samples into seconds.
  std::optional<harmonic_envelopes> envelopes;
  double envelope_rate = 0.0;
  int status = 0;
  std::vector<std::string> messages;  // every line the run printed on standard error
};

// A note of --notes: where it lies, in seconds, and its reading (`input`,
// `format` and `messages` of which are left empty: the run's own hold
// them).
struct run_summary::note_summary {
  int32_t number = 0;  // from 1
  double start = 0.0;
  double end = 0.0;
  double attack_end = 0.0;
  std::vector<std::pair<double, double>> unread;  // where its pitch could not be followed
  run_summary reading;
};

// One JSON object on one line, ending in "\n", that every JSON reader
// takes whatever bytes its strings hold: what is not UTF-8 is written as
// U+FFFD, and an input name that is not UTF-8 is also given byte for byte,
// in hexadecimal, as "input_bytes" right after "input". Throws nothing but
// std::bad_alloc.
std::string json_line(const run_summary& summary);

}  // namespace partigen
