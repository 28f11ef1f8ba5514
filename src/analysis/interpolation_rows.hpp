#pragma once
// The rows of weights that the band-limited interpolation (resample.hpp)
// blends between: row p holds the weights of the position p /
// interpolation_phases of a sample past a whole one.

#include "analysis/resample.hpp"

#include <array>
#include <cstddef>
#include <vector>

namespace partigen {

inline constexpr std::size_t interpolation_row_values =
    static_cast<std::size_t>(interpolation_phases + 1) * interpolation_taps;

// The rows formed from the kernel's definition, a Kaiser-windowed sinc,
// each row scaled to add up to 1.
std::vector<double> form_interpolation_rows();

// The same values, formed when the program is built (by the program
// partigen_interpolation_rows) and written into it as they are: a run then
// neither forms them nor takes a quarter of a megabyte of memory of its
// own for them, which it would touch page by page.
extern const std::array<double, interpolation_row_values> interpolation_row_table;

}  // namespace partigen
