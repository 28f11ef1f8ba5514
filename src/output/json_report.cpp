#include "output/run_summary.hpp"

#include "common/utf8.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>

namespace partigen {

namespace {

template <class T>
nlohmann::json or_null(const std::optional<T>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}


std::string lowercase_hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * bytes.size());
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += digits[b >> 4];
    out += digits[b & 0x0F];
  }
  return out;
}

// Each harmonic frame by frame, and its envelope.
void add_envelopes(const harmonic_envelopes& envelopes, double sample_rate, nlohmann::ordered_json& out) {
  nlohmann::ordered_json frames = nlohmann::ordered_json::array();
  for (const envelope_frame& frame : envelopes.frames) {
    nlohmann::ordered_json levels = nlohmann::ordered_json::array();
    for (const double magnitude : frame.magnitude)
      levels.push_back(envelope_table_level(magnitude, envelopes.strongest));
    frames.push_back({{"time", static_cast<double>(frame.centre) / sample_rate},
                      {"frequency", or_null(frame.frequency)},
                      {"levels", std::move(levels)},
                      {"magnitudes", frame.magnitude}});
  }
  nlohmann::ordered_json harmonics = nlohmann::ordered_json::array();
  int32_t number = 0;
  for (const harmonic_envelope& h : envelopes.harmonics) {
    ++number;
    if (!h.heard) {
      harmonics.push_back({{"harmonic", number}, {"heard", false}});
      continue;
    }
    harmonics.push_back({{"harmonic", number},
                         {"heard", true},
                         {"peak_time", h.peak_time},
                         {"peak_level", h.peak_level},
                         {"attack", or_null(h.attack)},
                         {"decay", h.decay},
                         {"sustain", or_null(h.sustain)},
                         {"release", or_null(h.release)}});
  }
  out["envelopes"] = {{"strongest", envelopes.strongest}, {"frames", std::move(frames)}, {"harmonics", std::move(harmonics)}};
}

// What a reading found: its stretch, period, points, peak, harmonics and files.
void add_reading(const run_summary& summary, nlohmann::ordered_json& out);

}  // namespace

std::string json_line(const run_summary& summary) {
  nlohmann::ordered_json out;
  out["input"] = summary.input;
  // A file name is bytes, which need not be UTF-8: where they are not, the
  // name is shown with U+FFFD in place of what is not, and given exactly
  // here, so that a script can still find the file.
  if (!well_formed_utf8(summary.input)) out["input_bytes"] = lowercase_hex(summary.input);
  out["status"] = summary.status;
  if (summary.format) {
    const auto& f = *summary.format;
    out["format"] = {{"reader", f.reader},
                     {"container", f.container},
                     {"encoding", f.encoding},
                     {"channels", f.channels},
                     {"sample_rate", f.sample_rate},
                     {"frames", f.frames}};
    if (f.bitrate) out["format"]["bitrate"] = *f.bitrate;
  } else {
    out["format"] = nullptr;
  }
  add_reading(summary, out);
  if (summary.several_notes) {
    const auto& seen = *summary.several_notes;
    out["notes_heard"] = {{"count", seen.count}, {"read", seen.read}, {"why", seen.why}};
  }
  if (!summary.notes.empty()) {
    nlohmann::ordered_json notes = nlohmann::ordered_json::array();
    for (const auto& note : summary.notes) {
      nlohmann::ordered_json one;
      one["note"] = note.number;
      one["start"] = note.start;
      one["end"] = note.end;
      one["attack_end"] = note.attack_end;
      nlohmann::ordered_json unread = nlohmann::ordered_json::array();
      for (const auto& [from, to] : note.unread) unread.push_back({from, to});
      one["unread"] = unread;
      one["status"] = note.reading.status;
      add_reading(note.reading, one);
      notes.push_back(std::move(one));
    }
    out["notes"] = std::move(notes);
  }
  out["messages"] = summary.messages;
  // Doubles are written with the fewest digits that read back to the same
  // value, so every magnitude is exact. What in a string is not UTF-8 (a
  // file name's bytes, or a message that quotes them) is written as U+FFFD
  // instead of the line failing, so that every JSON reader takes it: one
  // for a sequence cut short, one for each other byte that starts no
  // character, as Unicode recommends. Well-formed text stays as it is.
  return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

namespace {

void add_reading(const run_summary& summary, nlohmann::ordered_json& out) {
  out["stretch"] = {{"first", or_null(summary.first)}, {"last", or_null(summary.last)}, {"quant", summary.quant}};
  if (summary.tone) {
    const auto& t = *summary.tone;
    out["period"] = {{"samples", t.period}, {"frequency", t.frequency}, {"note", t.note},
                     {"cents", t.cents},    {"periods", t.periods},     {"groups", t.groups}};
    if (t.spread_cents) out["period"]["spread_cents"] = *t.spread_cents;
    if (t.vibrato_rate) out["period"]["vibrato_rate"] = *t.vibrato_rate;
    if (t.confidence) out["period"]["confidence"] = *t.confidence;
    if (t.ranks_cents) out["period"]["ranks_cents"] = *t.ranks_cents;
    if (t.decay) out["period"]["decay"] = *t.decay;
  } else {
    out["period"] = nullptr;
  }
  out["points"] = or_null(summary.points);
  out["peak"] = or_null(summary.peak);
  nlohmann::ordered_json harmonics = nlohmann::ordered_json::array();
  for (const auto& h : summary.harmonics) {
    harmonics.push_back({{"harmonic", h.number}, {"magnitude", h.magnitude}, {"level", h.level}});
    if (h.ratio) harmonics.back()["ratio"] = *h.ratio;
  }
  out["harmonics"] = harmonics;
  out["files"] = summary.files;
  if (summary.envelopes) add_envelopes(*summary.envelopes, summary.envelope_rate, out);
}

}  // namespace

}  // namespace partigen
