/*
 * Declares three sets of the same eight numeric routines: a portable set, an AVX2 set and an
 * AVX-512 set. Every signature matches across the three namespaces, so a caller can pick a set by
 * instruction set and call it through the same names and arguments. Each routine takes its inputs
 * as const pointers to doubles and either returns one double or writes through its output
 * pointers.
 */
#pragma once

#include <cstdint>

namespace partigen {

// The sums compiled for each instruction set (see sums_kernels.hpp); all
// give the same bits. The vector ones exist only where the build holds them
// and may only run where instruction_set_usable() says so.
namespace sums_portable {
// Lengths are 64-bit counts of doubles, and the const pointers are only read.
double dot(const double* x, const double* y, int64_t n);
// Gives two results in one call, written through xa and xb, with x shared by both.
void dot_two(const double* x, const double* a, const double* b, int64_t n, double* xa, double* xb);
double blend_rows(const double* x, const double* low, double blend);
double sum(const double* x, int64_t n);
void add_to_chains(const double* x, int64_t blocks, double* chains);
double squares_about(const double* x, int64_t n, double centre);
// Writes count values to out; origin is a 64-bit position, while start and step are doubles.
void resample_rows(const double* x, int64_t origin, const double* table, int32_t phases, double start, double step,
                   int64_t count, double* out);
// Here count is 32-bit, unlike the 64-bit width, and the results go to out.
void cross_sums(const double* a, const double* b, int64_t width, int32_t count, double* out);
}  // namespace sums_portable
namespace sums_avx2 {
// Same signatures as sums_portable, so switching sets changes only the namespace.
double dot(const double* x, const double* y, int64_t n);
void dot_two(const double* x, const double* a, const double* b, int64_t n, double* xa, double* xb);
double blend_rows(const double* x, const double* low, double blend);
double sum(const double* x, int64_t n);
void add_to_chains(const double* x, int64_t blocks, double* chains);
double squares_about(const double* x, int64_t n, double centre);
void resample_rows(const double* x, int64_t origin, const double* table, int32_t phases, double start, double step,
                   int64_t count, double* out);
void cross_sums(const double* a, const double* b, int64_t width, int32_t count, double* out);
}  // namespace sums_avx2

namespace sums_avx512 {
double dot(const double* x, const double* y, int64_t n);
void dot_two(const double* x, const double* a, const double* b, int64_t n, double* xa, double* xb);
double blend_rows(const double* x, const double* low, double blend);
double sum(const double* x, int64_t n);
void add_to_chains(const double* x, int64_t blocks, double* chains);
double squares_about(const double* x, int64_t n, double centre);
void resample_rows(const double* x, int64_t origin, const double* table, int32_t phases, double start, double step,
                   int64_t count, double* out);
void cross_sums(const double* a, const double* b, int64_t width, int32_t count, double* out);
}  // namespace sums_avx512

}  // namespace partigen
