#pragma once

#include "analysis/spectrum.hpp"
#include "analysis/stretch_analysis.hpp"

#include <cstdint>
#include <span>
#include <string>

namespace partigen {

// The verbose listing of the analysis points: "function:", then one
// "%14.6lf" line per point.
std::string point_listing(const analysis_points& points);

// "harmonics:" and the levels of harmonics 1..trunc (entry h - 1 is
// harmonic h), eight "%5d:%3d" entries to a line. The last line ends unless
// trunc is a multiple of 8, so a negative trunc that is not one leaves an
// empty line, as the table always has.
std::string harmonic_table(std::span<const int> levels, int32_t trunc);

}  // namespace partigen
