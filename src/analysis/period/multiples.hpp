#pragma once

// The weighing of multiples: which of the coarse period, its whole
// multiples and its whole fractions is the period. A probe may lock onto
// any of them; the refinement keeps whichever it is given.

#include "analysis/period/region.hpp"

#include <cstdint>
#include <optional>

namespace partigen {

namespace period_stages {

// x[part.first .. + part.count) low-passed: what lies above 0.45 of the
// sample rate, where interpolation between samples grows inexact, is cut
// (60 dB down from about 0.5), so that comparing a lag with its multiples
// is not swayed by how near each of them lies to a whole number of
// samples. Entry i belongs to sample part.first + i; the ends, where the
// filter would reach outside, are 0.
sample_buffer low_passed(const region_signal& x, region_part part);

// A lag chosen by the weighing.
struct weighed {
  double lag;          // as measured
  double uncertainty;  // in samples
};

// Of the period, its multiples and its whole fractions, the shortest that
// leaves about as little unexplained (1 - correlation, each at its best
// near the expected lag) as the best of them: a multiple of the period
// explains the tone as well as the period itself, a fraction of it only
// when what repeats at the fraction is all there is. Returns the chosen
// lag as measured; empty when the stretch is too short to weigh the period
// itself.
std::optional<weighed> weigh_multiples(const sample_buffer& filtered, double period, double uncertainty, double shortest,
                                       double longest);

// The period over the start of `measured`, from the probes' `coarse` period
// and the `spread` of theirs: weighed again from each choice that moves it,
// up to four times. The coarse period itself where the part is too short to
// weigh it.
weighed settle_multiple(const region_signal& x, region_part measured, double coarse, double spread, int32_t shortest,
                        int32_t longest);

}  // namespace period_stages

}  // namespace partigen
