#pragma once

#include "analysis/spectrum.hpp"
#include "common/instruction_set.hpp"

#include <cstdint>

namespace partigen {

// The scale of the resynthesis: magnitudes of harmonics 1..trunc added in
// order (0 when trunc is below 1).
double resynthesis_total(const spectrum& s, int32_t trunc);

// Sample i of `periods` periods (one by default) in `count` samples before
// truncation: the sum of sine partials 1..trunc with the measured
// magnitudes, all at phase zero, times 32767 / total. The total must not
// be 0. Since no partial can add more than its magnitude, the value lies in
// -32767..32767.
double resynthesis_value(const spectrum& s, int32_t trunc, double total, int32_t i, int32_t count,
                         int32_t periods = 1);

// resynthesis_value truncated toward zero; 0 when the total is 0.
int16_t resynthesis_sample(const spectrum& s, int32_t trunc, double total, int32_t i, int32_t count,
                           int32_t periods = 1);

// How far the fast values below may lie from those of resynthesis_value,
// for the given number of partials (trunc, but below the number of points),
// count and periods, when the magnitudes are not subnormal.
double resynthesis_recheck_distance(int32_t partials, int32_t count, int32_t periods);

// The most samples one call of resynthesis_block computes.
inline constexpr int32_t resynthesis_block_length = 2048;

// The values of resynthesis_value for samples first .. first + length - 1
// (length at most resynthesis_block_length) into values[0 .. length - 1],
// computed fast with the given instruction set, which must be usable: one
// sine and one cosine per sample instead of one sine per partial. The total
// must not be 0.
void resynthesis_fast_values(instruction_set set, const spectrum& s, int32_t trunc, double total, int32_t first,
                             int32_t length, int32_t count, int32_t periods, double* values);

// Samples first .. first + length - 1 (length at most
// resynthesis_block_length) of a period of `count`, exactly as
// resynthesis_sample gives them, into samples[0 .. length - 1], computed
// with the given instruction set, which must be usable.
void resynthesis_block(instruction_set set, const spectrum& s, int32_t trunc, double total, int32_t first,
                       int32_t length, int32_t count, int16_t* samples, int32_t periods = 1);

// The most samples resynthesis_period computes at once.
inline constexpr int32_t resynthesis_period_limit = 1 << 16;

// All `count` samples (at most resynthesis_period_limit), exactly as
// resynthesis_sample gives them, into samples[0 .. count - 1], with the
// given instruction set, which must be usable. Faster than blocks: each
// sample depends only on (i * periods) mod count, and half of those sums
// are the others negated.
void resynthesis_period(instruction_set set, const spectrum& s, int32_t trunc, double total, int32_t count,
                        int16_t* samples, int32_t periods = 1);

}  // namespace partigen
