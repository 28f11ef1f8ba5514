#pragma once

#include "analysis/spectrum.hpp"
#include "analysis/stretch_analysis.hpp"

#include <cstdint>
#include <string>

namespace partigen {

// The verbose listing of the analysis points: "function:", then one
// "%14.6lf" line per point.
std::string point_listing(const analysis_points& points);

// "harmonics:" and the levels of harmonics 1..trunc, eight "%5d:%3d"
// entries to a line.
std::string harmonic_table(const spectrum& s, int32_t trunc);

}  // namespace partigen
