/*
 * Builds a standalone SVG picture in one string, with a title, an upper panel of harmonic levels
 * as bars and a lower panel with one period of the input and of its resynthesis. render_svg
 * appends its parts in painting order: the grid first, then the bars, then the waves, so later
 * parts cover earlier ones. The bars are limited by drawn_harmonics to what one period of the
 * input can hold, and both waves share one scale taken from peak_of. write_svg hands the finished
 * string to write_replacing.
 */
#include "output/svg_plot.hpp"

#include "output/replacing_file.hpp"
#include "output/svg_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace partigen {

namespace {

namespace layout = plot_layout;
using namespace svg;

// Levels are clamped into 0..top_level, and top_level reaches the top of the bar panel.
constexpr int top_level = 127;
constexpr int gridline_levels[] = {0, 32, 64, 96, 127};
constexpr const char* grid_colour = "#d9d9d9";
constexpr const char* axis_colour = "#404040";
constexpr const char* label_colour = "#404040";
// The wave frame reaches 4 units beyond the furthest a scaled sample can go.
constexpr double wave_top = layout::wave_middle - layout::wave_amplitude - 4;
constexpr double wave_bottom = layout::wave_middle + layout::wave_amplitude + 4;
constexpr double input_stroke = 2;
// The resynthesis is drawn wider and first, so the thinner input line on top of it stays visible.
constexpr double resynthesis_stroke = 4;
// As many characters as a bold 18-unit title holds across the picture.
constexpr std::size_t title_characters = 80;

// Linear from bars_bottom at level 0 to bars_top at level 127; level 64 lies 64/127 of the way up.
double level_y(int level) {
  return layout::bars_bottom - (layout::bars_bottom - layout::bars_top) * level / top_level;
}

// Drawn before the bars, which then cover the gridlines. Each label sits right-aligned 8 units
// left of the panel and 4 units below its line, and the axis title is rotated about its own point
// (18, middle).
void level_axis(std::string& out) {
  out += "<g class=\"grid\" stroke=\"";
  out += grid_colour;
  out += "\" stroke-width=\"1\">\n";
  for (const int level : gridline_levels) horizontal_line(out, layout::bars_left, layout::panel_right, level_y(level));
  out += "</g>\n<g class=\"level-labels\" font-size=\"12\" text-anchor=\"end\" fill=\"";
  out += label_colour;
  out += "\">\n";
  for (const int level : gridline_levels) {
    text_at(out, layout::bars_left - 8, level_y(level) + 4, std::to_string(level));
  }
  out += "</g>\n";
  const double middle = (layout::bars_top + layout::bars_bottom) / 2;
  out += "<text font-size=\"13\" text-anchor=\"middle\" fill=\"";
  out += label_colour;
  out += "\" transform=\"rotate(-90 ";
  append_number(out, 18);
  out += ' ';
  append_number(out, middle);
  out += ")\"";
  attribute(out, "x", 18);
  attribute(out, "y", middle);
  out += ">level (8 per halving of the amplitude)</text>\n";
}

// Harmonics labelled: 1 and every multiple of the step, the step the
// smallest of 1, 2, 5, 10, 20, 50, ... that keeps labels from touching.
int label_step(std::size_t count, double slot) {
  // Seven units per digit of the highest harmonic number plus a margin of 6. The nearest labelled
  // pair is 1 and step, step - 1 slots apart, so that distance is what must fit. Example: 120
  // harmonics give width 27; with slot 5, step 2 spans 5 and step 5 spans 20, while step 10 spans
  // 45, so 10 is chosen. Reaching count also ends the search.
  const double label_width = 7 * static_cast<double>(std::to_string(count).size()) + 6;
  if (slot >= label_width) return 1;
  for (int decade = 1;; decade *= 10) {
    for (const int factor : {2, 5, 10}) {
      const int step = decade * factor;
      if (slot * (step - 1) >= label_width || step >= static_cast<int>(count)) return step;
    }
  }
}

void level_bars(std::string& out, const std::vector<int>& levels) {
  const std::size_t count = levels.size();
  const double span = layout::bars_right - layout::bars_left;
  // With no levels the slot is the whole span, so nothing divides by zero and both loops draw
  // nothing.
  const double slot = count == 0 ? span : span / static_cast<double>(count);
  // Wide slots leave a gap between bars. Narrow bars reach one unit into
  // the next slots instead: every pixel column of the panel is then wholly
  // covered by the bars that touch it, the highest showing, where bars
  // narrower than a pixel would only tint it.
  const double gap = slot >= 4 ? slot / 5 : 0;
  const double overlap = slot >= 4 ? 0 : 1;
  out += "<g class=\"bars\" fill=\"";
  out += layout::bar_colour;
  out += "\">\n";
  for (std::size_t i = 0; i < count; ++i) {
    // Out-of-range levels are clamped, so no bar rises above the panel or hangs below its axis.
    const int level = std::clamp(levels[i], 0, top_level);
    const double top = level_y(level);
    out += "<rect class=\"bar\"";
    const double left = layout::bars_left + slot * static_cast<double>(i) + gap / 2;
    attribute(out, "x", left);
    attribute(out, "y", top);
    // A narrow bar is one unit wider than its slot, but the width is cut at bars_right so the last
    // bar never leaves the panel: slot 3 gives width 4.
    attribute(out, "width", std::min(slot - gap + overlap, layout::bars_right - left));
    attribute(out, "height", layout::bars_bottom - top);
    // The tooltip numbers harmonics from 1, as bar i shows harmonic i + 1.
    out += "><title>harmonic ";
    append_int(out, static_cast<long>(i + 1));
    out += ": ";
    append_int(out, level);
    out += "</title></rect>\n";
  }
  out += "</g>\n<g class=\"axis\" stroke=\"";
  out += axis_colour;
  out += "\" stroke-width=\"1\">\n";
  horizontal_line(out, layout::bars_left, layout::panel_right, layout::bars_bottom);
  const int step = label_step(count, slot);
  // Labels gather in a string of their own so they can follow the tick group in a group with their
  // own text style.
  std::string labels;
  for (std::size_t i = 0; i < count; ++i) {
    const long harmonic = static_cast<long>(i + 1);
    // Harmonic 1 is always labelled, whatever the step.
    if (harmonic != 1 && harmonic % step != 0) continue;
    const double x = layout::bars_left + slot * (static_cast<double>(i) + 0.5);
    out += "<line";
    attribute(out, "x1", x);
    attribute(out, "y1", layout::bars_bottom);
    attribute(out, "x2", x);
    attribute(out, "y2", layout::bars_bottom + 4);
    out += "/>\n";
    text_at(labels, x, layout::bars_bottom + 17, std::to_string(harmonic));
  }
  out += "</g>\n<g class=\"harmonic-labels\" font-size=\"11\" text-anchor=\"middle\" fill=\"";
  out += label_colour;
  out += "\">\n";
  out += labels;
  out += "</g>\n<text font-size=\"13\" text-anchor=\"middle\" fill=\"";
  out += label_colour;
  out += '"';
  attribute(out, "x", (layout::bars_left + layout::bars_right) / 2);
  attribute(out, "y", layout::bars_bottom + 35);
  out += ">harmonic number</text>\n";
}

// A NaN or infinite sample counts as 0, so it neither sets the peak nor puts an unusable number
// into the polyline.
double finite_or_zero(double value) { return std::isfinite(value) ? value : 0.0; }

// The harmonics that one period of n samples holds: those up to n / 2
// (the others mirror them), at least one.
std::size_t drawn_harmonics(std::size_t levels, std::size_t samples) {
  // Without input samples every level is drawn. Otherwise 6 samples allow harmonics 1..3 and a
  // single sample still allows 1.
  if (samples == 0) return levels;
  return std::min(levels, std::max<std::size_t>(1, samples / 2));
}

// The largest size among the finite samples of both lines: their common scale.
double peak_of(const plot_data& data) {
  double peak = 0;
  // Taken over both lines together, so their heights compare directly; when every sample is zero
  // or non-finite the peak is 0 and both lines lie flat on the middle.
  for (const double sample : data.input) peak = std::max(peak, std::fabs(finite_or_zero(sample)));
  for (const double sample : data.harmonics) peak = std::max(peak, std::fabs(finite_or_zero(sample)));
  return peak;
}

// One period as a polyline from wave_left to wave_right, closed by sample 0
// again at the right, so that a stretch that is not a whole period shows
// as a jump at the end. Nothing for no samples.
void wave(std::string& out, const std::vector<double>& samples, double peak, const char* name, const char* colour,
          double stroke) {
  if (samples.empty()) return;
  const std::size_t count = samples.size();
  const double span = layout::wave_right - layout::wave_left;
  out += "<polyline class=\"";
  out += name;
  out += "\" fill=\"none\" stroke=\"";
  out += colour;
  out += '"';
  attribute(out, "stroke-width", stroke);
  out += " stroke-linejoin=\"round\" stroke-linecap=\"round\" points=\"";
  // The loop runs to count inclusive, and i % count brings sample 0 back at wave_right: 4 samples
  // give 5 points at 0, 1/4, 1/2, 3/4 and 1 of the span.
  for (std::size_t i = 0; i <= count; ++i) {
    const double scaled = peak > 0 ? std::clamp(finite_or_zero(samples[i % count]) / peak, -1.0, 1.0) : 0.0;
    if (i > 0) out += ' ';
    append_number(out, layout::wave_left + span * static_cast<double>(i) / static_cast<double>(count));
    out += ',';
    // SVG y grows downward, so a positive value is subtracted from the middle line to go up.
    append_number(out, layout::wave_middle - layout::wave_amplitude * scaled);
  }
  out += "\"/>\n";
}

void legend_entry(std::string& out, double x, const char* colour, double stroke, std::string_view name) {
  constexpr double y = layout::wave_middle - layout::wave_amplitude - 28;
  out += "<line";
  attribute(out, "x1", x);
  attribute(out, "y1", y - 4);
  attribute(out, "x2", x + 24);
  attribute(out, "y2", y - 4);
  out += " stroke=\"";
  out += colour;
  out += '"';
  attribute(out, "stroke-width", stroke);
  out += "/>\n";
  text_at(out, x + 30, y, name);
}

// A sample value for an axis label: three significant digits.
std::string value_label(double value) {
  char text[32];
  // Three significant digits with %g: 0.5 gives "0.5", and 12345.6 gives "1.23e+04".
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

// The axes of the lower panel: the sample value at its peaks and 0, and the
// time in periods.
void wave_axes(std::string& out, double peak) {
  out += "<g class=\"wave-labels\" font-size=\"11\" text-anchor=\"end\" fill=\"";
  out += label_colour;
  out += "\">\n";
  const double top = layout::wave_middle - layout::wave_amplitude;
  const double bottom = layout::wave_middle + layout::wave_amplitude;
  text_at(out, layout::wave_left - 6, top + 4, value_label(peak));
  text_at(out, layout::wave_left - 6, layout::wave_middle + 4, "0");
  text_at(out, layout::wave_left - 6, bottom + 4, value_label(-peak));
  out += "</g>\n<g class=\"time-labels\" font-size=\"11\" text-anchor=\"middle\" fill=\"";
  out += label_colour;
  out += "\">\n";
  constexpr const char* quarters[] = {"0", "0.25", "0.5", "0.75", "1"};
  // Five labels at the quarters of the period, under the frame.
  for (int q = 0; q <= 4; ++q) {
    const double x = layout::wave_left + (layout::wave_right - layout::wave_left) * q / 4.0;
    text_at(out, x, wave_bottom + 15, quarters[q]);
  }
  out += "</g>\n<text font-size=\"13\" text-anchor=\"middle\" fill=\"";
  out += label_colour;
  out += '"';
  attribute(out, "x", (layout::wave_left + layout::wave_right) / 2);
  attribute(out, "y", wave_bottom + 32);
  out += ">time (periods)</text>\n<text font-size=\"13\" text-anchor=\"middle\" fill=\"";
  out += label_colour;
  out += "\" transform=\"rotate(-90 ";
  append_number(out, 18);
  out += ' ';
  append_number(out, layout::wave_middle);
  out += ")\"";
  attribute(out, "x", 18);
  attribute(out, "y", layout::wave_middle);
  out += ">sample value</text>\n";
}

void waves(std::string& out, const plot_data& data, std::size_t harmonics) {
  out += "<rect class=\"frame\" fill=\"none\" stroke=\"";
  out += grid_colour;
  out += "\" stroke-width=\"1\"";
  attribute(out, "x", layout::wave_left);
  attribute(out, "y", wave_top);
  attribute(out, "width", layout::wave_right - layout::wave_left);
  attribute(out, "height", wave_bottom - wave_top);
  out += "/>\n<g stroke=\"";
  out += grid_colour;
  out += "\" stroke-width=\"1\">\n";
  horizontal_line(out, layout::wave_left, layout::wave_right, layout::wave_middle);
  out += "</g>\n";
  const double peak = peak_of(data);
  // Drawn before the input so that the input lies on top.
  wave(out, data.harmonics, peak, "resynthesis", layout::resynthesis_colour, resynthesis_stroke);
  wave(out, data.input, peak, "input", layout::input_colour, input_stroke);
  wave_axes(out, peak);
  out += "<g class=\"legend\" font-size=\"12\" fill=\"";
  out += label_colour;
  out += "\">\n";
  text_at(out, layout::wave_left, layout::wave_middle - layout::wave_amplitude - 28,
          "one period: the input, less its constant part, over its harmonics as measured");
  // Both entries are placed from the right edge, on the baseline of the caption, which starts at
  // the left edge.
  legend_entry(out, layout::wave_right - 230, layout::input_colour, input_stroke, "input");
  legend_entry(out, layout::wave_right - 150, layout::resynthesis_colour, resynthesis_stroke, "harmonics 1.." +
                                                                                                std::to_string(harmonics));
  out += "</g>\n";
}

}  // namespace

// Parts are appended in painting order, so the bars cover the gridlines and the waves come after
// the bars.
std::string render_svg(const plot_data& data) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"";
  const auto width = static_cast<long>(layout::width);
  const auto height = static_cast<long>(layout::height);
  out += " width=\"";
  append_int(out, width);
  out += "\" height=\"";
  append_int(out, height);
  out += "\" viewBox=\"0 0 ";
  append_int(out, width);
  out += ' ';
  append_int(out, height);
  out += "\" font-family=\"sans-serif\">\n<title>";
  append_escaped(out, data.title);
  out += "</title>\n<rect width=\"100%\" height=\"100%\" fill=\"";
  out += layout::background_colour;
  out += "\"/>\n<text class=\"title\" x=\"16.00\" y=\"32.00\" font-size=\"18\" font-weight=\"bold\">";
  // The visible title goes through fitted_title with title_characters, while the title element
  // above keeps data.title whole.
  append_escaped(out, fitted_title(data.title, title_characters));
  out += "</text>\n";
  level_axis(out);
  const std::size_t harmonics = drawn_harmonics(data.levels.size(), data.input.size());
  // drawn_harmonics never exceeds the number of levels, so this iterator stays within the vector.
  level_bars(out, std::vector<int>(data.levels.begin(), data.levels.begin() + static_cast<std::ptrdiff_t>(harmonics)));
  waves(out, data, harmonics);
  out += "</svg>\n";
  return out;
}

write_result write_svg(const std::string& svg, const std::string& path) {
  // The write succeeds only if every byte of the string was written.
  return write_replacing(path, [&](std::FILE* file) { return std::fwrite(svg.data(), 1, svg.size(), file) == svg.size(); });
}

}  // namespace partigen
