#pragma once

#include "output/write_failure.hpp"

#include <string>
#include <vector>

namespace partigen {

// What a picture of a run shows.
struct plot_data {
  std::string title{};                // one line, e.g. the file name and the period found
  std::vector<int> levels{};          // harmonics 1..T on the 0..127 scale of the table
  // One period of the analysed input less its constant part, and the
  // harmonics as the analysis measured them, fitted to it (fit_harmonics),
  // sample for sample, in the input's units.
  std::vector<double> input{};
  std::vector<double> harmonics{};
};

// Where things stand in the picture, in the units of its viewBox. Level 0
// sits on `bars_bottom` and level 127 on `bars_top`; harmonic h (from 1)
// of the T drawn takes the slot of width (bars_right - bars_left) / T
// starting at bars_left + (h - 1) times that width; the gridlines run on to
// panel_right, a margin after the last bar. A period of n samples spans
// wave_left..wave_right, sample i at wave_left + i / n of that width and
// sample 0 again at wave_right; both lines share one scale, on which the
// larger peak reaches wave_middle -+ wave_amplitude.
namespace plot_layout {
inline constexpr double width = 960;
inline constexpr double height = 600;
inline constexpr double bars_left = 64;
inline constexpr double bars_right = 932;
inline constexpr double panel_right = 944;
inline constexpr double bars_top = 72;
inline constexpr double bars_bottom = 320;
inline constexpr double wave_left = 64;
inline constexpr double wave_right = 944;
inline constexpr double wave_middle = 478;
inline constexpr double wave_amplitude = 78;
inline constexpr const char* background_colour = "#ffffff";
inline constexpr const char* bar_colour = "#5b84b1";
inline constexpr const char* input_colour = "#0b3c8c";
inline constexpr const char* resynthesis_colour = "#f28e1c";
}  // namespace plot_layout

// The picture as a standalone SVG 1.1 document of plot_layout::width by
// plot_layout::height: the title, its middle elided where it would not fit
// (the <title> keeps it whole); the levels as bars over gridlines at 0, 32,
// 64, 96 and 127 (levels outside 0..127 are drawn at the nearest end), the
// harmonic numbers under them; only the harmonics up to half the input's
// samples are drawn, the others mirror them. Below, the input drawn over
// the harmonics, both on one scale, so that a right analysis lies on the
// input and what differs is what the harmonics do not explain.
// Both panels have axes with units. Samples that are not finite count as 0;
// an empty input draws no lines, a silent one flat lines.
// The title is escaped for XML, control characters and bytes that are not
// UTF-8 become U+FFFD. Numbers are written with two decimals whatever the
// locale: the same data gives the same bytes everywhere.
std::string render_svg(const plot_data& data);

// Writes `svg` to `path` through a new file in the same directory that
// replaces `path` only once complete; fails with "could not write PATH".
write_result write_svg(const std::string& svg, const std::string& path);

}  // namespace partigen
