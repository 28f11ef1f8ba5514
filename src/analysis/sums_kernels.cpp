// Sums of products, written once and compiled once per instruction set
// (partigen_kernels() in CMakeLists.txt, which defines PARTIGEN_KERNEL_SET)
// with that set's target flags, so nothing here may be shared between
// those objects: everything lies in the set's own namespace.
//
// Every sum is formed in eight interleaved partial sums, chain j taking the
// products j, j + 8, j + 16, ... in that order; the products after the last
// whole block of eight go, in order, into chain 0; then
// ((s0 + s4) + (s1 + s5)) + ((s2 + s6) + (s3 + s7)). The chains are carried
// `lanes` to a vector, lane by lane exactly as the plain chains, so every
// set gives the same bits. Nothing is fused: every set is compiled without
// FMA.

#include "analysis/sums_table.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>

#ifndef PARTIGEN_KERNEL_SET
#error "sums_kernels.cpp is compiled through partigen_kernels() in CMakeLists.txt"
#endif

namespace partigen {

namespace PARTIGEN_KERNEL_SET {
namespace {

// Doubles per vector: with eight, one vector holds all eight chains. The
// portable code takes two, in the compiler's generic vector code where the
// target has no such vectors.
constexpr int lanes_of(instruction_set set) {
  switch (set) {
    case instruction_set::portable: return 2;
    case instruction_set::avx2: return 4;
    case instruction_set::avx512: return 8;
  }
  return 0;
}
constexpr int lanes = lanes_of(instruction_set::PARTIGEN_KERNEL_SET);
constexpr int vectors = 8 / lanes;  // vectors of chains

typedef double wide __attribute__((vector_size(lanes * sizeof(double))));

inline wide load(const double* p) {
  wide v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The eight chains of x[i] * y[i] over the whole blocks, in chain order.
inline void chains(const double* x, const double* y, int64_t blocks, double* out) {
  wide s[vectors] = {};
  for (int64_t b = 0; b < blocks; ++b)
    for (int v = 0; v < vectors; ++v) s[v] += load(x + 8 * b + lanes * v) * load(y + 8 * b + lanes * v);
  std::memcpy(out, s, sizeof s);
}

// Chain 0 takes the products after the last whole block; the chains are
// then added up in their fixed tree.
inline double finish(double* s, const double* x, const double* y, int64_t from, int64_t n) {
  for (int64_t i = from; i < n; ++i) s[0] += x[i] * y[i];
  return ((s[0] + s[4]) + (s[1] + s[5])) + ((s[2] + s[6]) + (s[3] + s[7]));
}

inline double blend_rows_of(const double* x, const double* low, double blend) {
  constexpr int64_t n = 64;
  wide sa[vectors] = {};
  wide sb[vectors] = {};
  for (int64_t k = 0; k < n / 8; ++k)
    for (int v = 0; v < vectors; ++v) {
      const wide xv = load(x + 8 * k + lanes * v);
      sa[v] += xv * load(low + 8 * k + lanes * v);
      sb[v] += xv * load(low + n + 8 * k + lanes * v);
    }
  double s[8];
  std::memcpy(s, sa, sizeof s);
  const double below = finish(s, x, low, n, n);
  std::memcpy(s, sb, sizeof s);
  const double above = finish(s, x, low + n, n, n);
  return below + blend * (above - below);  // below itself when blend is 0
}

double dot(const double* x, const double* y, int64_t n) {
  double s[8];
  chains(x, y, n / 8, s);
  return finish(s, x, y, n / 8 * 8, n);
}

void dot_two(const double* x, const double* a, const double* b, int64_t n, double* xa, double* xb) {
  const int64_t blocks = n / 8;
  wide sa[vectors] = {};
  wide sb[vectors] = {};
  for (int64_t k = 0; k < blocks; ++k)
    for (int v = 0; v < vectors; ++v) {
      const wide xv = load(x + 8 * k + lanes * v);
      sa[v] += xv * load(a + 8 * k + lanes * v);
      sb[v] += xv * load(b + 8 * k + lanes * v);
    }
  double s[8];
  std::memcpy(s, sa, sizeof s);
  *xa = finish(s, x, a, blocks * 8, n);
  std::memcpy(s, sb, sizeof s);
  *xb = finish(s, x, b, blocks * 8, n);
}

double blend_rows(const double* x, const double* low, double blend) { return blend_rows_of(x, low, blend); }

double sum(const double* x, int64_t n) {
  const int64_t blocks = n / 8;
  wide s[vectors] = {};
  for (int64_t k = 0; k < blocks; ++k)
    for (int v = 0; v < vectors; ++v) s[v] += load(x + 8 * k + lanes * v);
  double chain[8];
  std::memcpy(chain, s, sizeof chain);
  for (int64_t i = blocks * 8; i < n; ++i) chain[0] += x[i];
  return ((chain[0] + chain[4]) + (chain[1] + chain[5])) + ((chain[2] + chain[6]) + (chain[3] + chain[7]));
}

void add_to_chains(const double* x, int64_t blocks, double* chains) {
  wide s[vectors];
  std::memcpy(s, chains, sizeof s);
  for (int64_t k = 0; k < blocks; ++k)
    for (int v = 0; v < vectors; ++v) s[v] += load(x + 8 * k + lanes * v);
  std::memcpy(chains, s, sizeof s);
}

double squares_about(const double* x, int64_t n, double centre) {
  const int64_t blocks = n / 8;
  wide c;
  for (int j = 0; j < lanes; ++j) c[j] = centre;
  wide s[vectors] = {};
  for (int64_t k = 0; k < blocks; ++k)
    for (int v = 0; v < vectors; ++v) {
      const wide d = load(x + 8 * k + lanes * v) - c;
      s[v] += d * d;
    }
  double chain[8];
  std::memcpy(chain, s, sizeof chain);
  for (int64_t i = blocks * 8; i < n; ++i) chain[0] += (x[i] - centre) * (x[i] - centre);
  return ((chain[0] + chain[4]) + (chain[1] + chain[5])) + ((chain[2] + chain[6]) + (chain[3] + chain[7]));
}

void resample_rows(const double* x, int64_t origin, const double* table, int32_t phases, double start, double step,
                   int64_t count, double* out) {
  for (int64_t j = 0; j < count; ++j) {
    const double t = start + static_cast<double>(j) * step;
    const double whole = std::floor(t);
    const double scaled = (t - whole) * phases;
    auto p = static_cast<int32_t>(scaled);
    if (p >= phases) p = phases - 1;
    out[j] = blend_rows_of(x + (static_cast<int64_t>(whole) - origin - 31), table + static_cast<int64_t>(p) * 64,
                           scaled - p);
  }
}

void cross_sums(const double* a, const double* b, int64_t width, int32_t count, double* out) {
  const int64_t blocks = width / 8;
  // Several offsets at a time (as many as the registers hold): their
  // chains are independent, so the additions of one need not wait for
  // those of another.
  constexpr int32_t together = lanes == 2 ? 2 : 4;
  int32_t o = 0;
  for (; o + together <= count; o += together) {
    wide s[together][vectors] = {};
    for (int64_t k = 0; k < blocks; ++k)
      for (int v = 0; v < vectors; ++v) {
        const wide av = load(a + 8 * k + lanes * v);
        for (int32_t j = 0; j < together; ++j) s[j][v] += av * load(b + o + j + 8 * k + lanes * v);
      }
    for (int32_t j = 0; j < together; ++j) {
      double chain[8];
      std::memcpy(chain, s[j], sizeof chain);
      out[o + j] = finish(chain, a, b + o + j, blocks * 8, width);
    }
  }
  for (; o < count; ++o) out[o] = dot(a, b + o, width);
}

}  // namespace
}  // namespace PARTIGEN_KERNEL_SET

template <>
const sum_kernels compiled_kernels<sum_kernels, instruction_set::PARTIGEN_KERNEL_SET>::table{
    PARTIGEN_KERNEL_SET::dot,           PARTIGEN_KERNEL_SET::dot_two,       PARTIGEN_KERNEL_SET::blend_rows,
    PARTIGEN_KERNEL_SET::sum,           PARTIGEN_KERNEL_SET::add_to_chains, PARTIGEN_KERNEL_SET::squares_about,
    PARTIGEN_KERNEL_SET::resample_rows, PARTIGEN_KERNEL_SET::cross_sums};

}  // namespace partigen
