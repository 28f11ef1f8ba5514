#include "output/run_summary.hpp"

#include <nlohmann/json.hpp>

namespace {

template <class T>
nlohmann::json or_null(const std::optional<T>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

std::string json_line(const run_summary& summary) {
  nlohmann::ordered_json out;
  out["input"] = summary.input;
  out["status"] = summary.status;
  if (summary.format) {
    const auto& f = *summary.format;
    out["format"] = {{"reader", f.reader},
                     {"encoding", f.encoding},
                     {"channels", f.channels},
                     {"sample_rate", f.sample_rate},
                     {"frames", f.frames}};
  } else {
    out["format"] = nullptr;
  }
  out["stretch"] = {{"first", or_null(summary.first)}, {"last", or_null(summary.last)}, {"quant", summary.quant}};
  if (summary.tone) {
    const auto& t = *summary.tone;
    out["period"] = {{"samples", t.period}, {"frequency", t.frequency}, {"note", t.note},
                     {"cents", t.cents},    {"periods", t.periods},     {"groups", t.groups}};
  } else {
    out["period"] = nullptr;
  }
  out["points"] = or_null(summary.points);
  out["peak"] = or_null(summary.peak);
  nlohmann::ordered_json harmonics = nlohmann::ordered_json::array();
  for (const auto& h : summary.harmonics) {
    harmonics.push_back({{"harmonic", h.number}, {"magnitude", h.magnitude}, {"level", h.level}});
  }
  out["harmonics"] = harmonics;
  out["files"] = summary.files;
  out["messages"] = summary.messages;
  // Doubles are written with the fewest digits that read back to the same
  // value, so every magnitude is exact.
  return out.dump() + "\n";
}
