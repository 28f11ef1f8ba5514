/*
 * Draws the harmonic envelopes of the notes into one fixed 960 by 600 SVG string. The time span
 * comes first, from every frame of every note. Then the pieces are appended in painting order:
 * grid and axis labels, a dashed marker per note start, one polyline per harmonic per note, and a
 * two-entry legend, so later pieces lie over earlier ones. Each note's levels are on its own scale
 * relative to its strongest magnitude, capped at 127. Numbers and escaped text go through the svg
 * helpers.
 */
#include "output/envelope_plot.hpp"

#include "output/svg_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace partigen {

namespace {

using namespace svg;

// The plot area spans x 64..944 and y 72..500 inside the 960 by 600 canvas. The literal sizes in
// the svg element and the label positions written below repeat these numbers, so they must change
// together.
constexpr double width = 960;
constexpr double height = 600;
constexpr double left = 64;
constexpr double right = 944;
constexpr double top = 72;
constexpr double bottom = 500;
constexpr int top_level = 127;
// These levels get both a gridline and a label on the level axis.
constexpr int gridline_levels[] = {0, 32, 64, 96, 127};
constexpr const char* grid_colour = "#d9d9d9";
constexpr const char* label_colour = "#404040";
constexpr const char* note_colour = "#8c8c8c";
constexpr std::size_t title_characters = 80;

// Level 0 maps to the bottom and 127 to the top. Level 64 gives 500 − 428·64/127 ≈ 284.3.
double level_y(int level) { return bottom - (bottom - top) * level / top_level; }

// From dark blue for the first harmonic to light orange for the last.
std::string colour_of(int32_t h, int32_t drawn) {
  // t runs from 0 for harmonic 1 to 1 for the last drawn. With 16 drawn, harmonic 16 gets t = 1
  // and #f2ae3c. With one drawn, t stays 0, which avoids dividing by zero.
  const double t = drawn > 1 ? static_cast<double>(h - 1) / (drawn - 1) : 0.0;
  const auto channel = [&](double from, double to) {
    return static_cast<int>(std::lround(from + (to - from) * t));
  };
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", channel(0x0b, 0xf2), channel(0x3c, 0xae), channel(0x8c, 0x3c));
  return text;
}

// A step for the time axis of 1, 2 or 5 times a power of ten that puts
// six to twelve labels along it.
double time_step(double span) {
  // Example: a span of 3.7 s gives step 0.1. 37 and 18.5 labels are too many, so the step is 0.5
  // with 7.4 labels. The max with 1e-6 keeps log10 away from zero.
  double step = std::pow(10.0, std::floor(std::log10(std::max(span, 1e-6) / 10.0)));
  for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
    if (span / (step * factor) <= 12.0) return step * factor;
  }
  return step * 10.0;
}

}  // namespace

std::string render_envelope_svg(std::span<const numbered_envelopes> notes, double sample_rate, int32_t harmonics,
                                const std::string& title) {
  // Starting at the infinities lets the first frame set both ends.
  double first = INFINITY;
  double last = -INFINITY;
  for (const numbered_envelopes& note : notes) {
    for (const envelope_frame& frame : note.envelopes->frames) {
      first = std::min(first, static_cast<double>(frame.centre) / sample_rate);
      last = std::max(last, static_cast<double>(frame.centre) / sample_rate);
    }
  }
  // With no frames, or every frame at one time, the span would be empty, so 0..1 s is used instead
  // and time_x never divides by zero.
  if (!(last > first)) {
    first = 0.0;
    last = 1.0;
  }
  const auto time_x = [&](double t) { return left + (right - left) * (t - first) / (last - first); };
  // Below 1 nothing is drawn; above most_drawn_envelopes the rest are left out.
  const int32_t drawn = std::clamp(harmonics, 0, most_drawn_envelopes);

  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"960\" height=\"600\" viewBox=\"0 0 960 600\" "
         "font-family=\"sans-serif\">\n<title>";
  append_escaped(out, title);
  out += "</title>\n<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  out += "<text class=\"title\" x=\"16.00\" y=\"32.00\" font-size=\"18\" font-weight=\"bold\">";
  // The visible heading is cut to title_characters by fitted_title, while the <title> element
  // above keeps the whole title.
  append_escaped(out, fitted_title(title, title_characters));
  out += "</text>\n";

  // The level axis and its gridlines.
  out += "<g class=\"grid\" stroke=\"";
  out += grid_colour;
  out += "\" stroke-width=\"1\">\n";
  for (const int level : gridline_levels) horizontal_line(out, left, right, level_y(level));
  out += "</g>\n<g class=\"axis-labels\" font-size=\"12\" fill=\"";
  out += label_colour;
  out += "\">\n<g text-anchor=\"end\">\n";
  for (const int level : gridline_levels) text_at(out, left - 8, level_y(level) + 4, std::to_string(level));
  out += "</g>\n<g text-anchor=\"middle\">\n";
  const double step = time_step(last - first);
  // Labels start at the first multiple of step at or after `first`. The 1e-9 slack keeps a label
  // at `last` that summed rounding would push just past it.
  for (double t = std::ceil(first / step) * step; t <= last + 1e-9; t += step) {
    char label[32];
    // Rounding t to a whole number of steps hides the drift of repeated addition, so a label of
    // 0.30000000000000004 prints as 0.3.
    std::snprintf(label, sizeof label, "%g", std::round(t / step) * step);
    text_at(out, time_x(t), bottom + 18, label);
  }
  out += "</g>\n</g>\n";
  out += "<text font-size=\"13\" text-anchor=\"middle\" fill=\"";
  out += label_colour;
  out += "\" x=\"504.00\" y=\"540.00\">time from the start of the recording (s)</text>\n";
  out += "<text font-size=\"13\" text-anchor=\"middle\" fill=\"";
  out += label_colour;
  out += "\" transform=\"rotate(-90 18.00 286.00)\" x=\"18.00\" y=\"286.00\">level on the note's scale "
         "(127: its strongest harmonic)</text>\n";

  // Each note's start, and its number.
  out += "<g class=\"notes\" stroke=\"";
  out += note_colour;
  out += "\" stroke-dasharray=\"4 4\" font-size=\"12\" fill=\"";
  out += note_colour;
  out += "\">\n";
  for (const numbered_envelopes& note : notes) {
    // A note with no frames has no start to mark, and it is skipped among the lines as well.
    if (note.envelopes->frames.empty()) continue;
    const double x = time_x(static_cast<double>(note.envelopes->frames.front().centre) / sample_rate);
    out += "<line";
    attribute(out, "x1", x);
    attribute(out, "y1", top - 8);
    attribute(out, "x2", x);
    attribute(out, "y2", bottom);
    out += "/>\n";
    out += "<text stroke=\"none\"";
    attribute(out, "x", x + 4);
    attribute(out, "y", top - 10);
    out += ">note ";
    append_int(out, note.note);
    out += "</text>\n";
  }
  out += "</g>\n";

  // The lines, the highest harmonic first, so that the lowest lie on top.
  out += "<g class=\"envelopes\" fill=\"none\" stroke-width=\"1.5\" stroke-linejoin=\"round\">\n";
  for (int32_t h = drawn; h >= 1; --h) {
    const auto index = static_cast<std::size_t>(h - 1);
    for (const numbered_envelopes& note : notes) {
      const harmonic_envelopes& envelopes = *note.envelopes;
      // Each note draws its own polyline, so a harmonic's line breaks between notes. A note whose
      // strongest magnitude is not above zero (or is NaN) is skipped, because its levels are
      // scaled against that value.
      if (envelopes.frames.empty() || !(envelopes.strongest > 0.0)) continue;
      out += "<polyline stroke=\"";
      out += colour_of(h, drawn);
      out += "\" points=\"";
      bool first_point = true;
      for (const envelope_frame& frame : envelopes.frames) {
        // A frame holding fewer magnitudes than this harmonic draws it as magnitude 0.
        const double magnitude = index < frame.magnitude.size() ? frame.magnitude[index] : 0.0;
        // The cap keeps the line inside the plot area, since level 127 is already at its top.
        const int level = std::min(top_level, envelope_table_level(magnitude, envelopes.strongest));
        if (!first_point) out += ' ';
        first_point = false;
        append_number(out, time_x(static_cast<double>(frame.centre) / sample_rate));
        out += ',';
        append_number(out, level_y(level));
      }
      out += "\"/>\n";
    }
  }
  out += "</g>\n";

  // The legend: the colours of the first and the last harmonic drawn.
  out += "<g class=\"legend\" font-size=\"12\" fill=\"";
  out += label_colour;
  out += "\">\n";
  // Entries sit at x 600 and 760. When drawn is 1 or less, the break after the first entry keeps
  // harmonic 1 from being listed twice.
  for (const int32_t h : {int32_t{1}, drawn}) {
    const double x = h == 1 ? 600.0 : 760.0;
    out += "<line stroke-width=\"3\" stroke=\"";
    out += colour_of(h, drawn);
    out += "\"";
    attribute(out, "x1", x);
    attribute(out, "y1", 570);
    attribute(out, "x2", x + 24);
    attribute(out, "y2", 570);
    out += "/>\n";
    text_at(out, x + 30, 574, "harmonic " + std::to_string(h));
    if (drawn <= 1) break;
  }
  out += "</g>\n</svg>\n";
  return out;
}

}  // namespace partigen
