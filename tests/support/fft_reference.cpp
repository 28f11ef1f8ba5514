/*
 * Computes the transform as one pass per factor of n: reference_fft takes the table primes
 * smallest first, leaves any cofactor without such a prime as a single last factor, and swaps the
 * two buffers after each pass, returning the one holding the result; for example n = 12 runs
 * passes of 2, 2 and 3.
 */
#include "support/fft_reference.hpp"

#include <cmath>

using namespace partigen;

namespace {

constexpr int32_t table_primes[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};
constexpr int32_t table_size = 12;
constexpr double twopi = 6.283185307179586;

// One pass: reads `in` as (a, b, k) and writes `out` as (a, j, b).
void reference_pass(const cplx* in, int32_t after, int32_t now, int32_t before, cplx* out) {
  // The twiddle t starts at 1 and is multiplied by w = e^(-2 pi i / (now * after)) after each (j,
  // a) pair.
  const double angle = twopi / (now * after);
  const cplx w{std::cos(angle), -std::sin(angle)};
  cplx t{1.0, 0.0};
  const int64_t stride_k = int64_t{after} * before;
  const int64_t stride_b_out = int64_t{after} * now;
  for (int32_t j = 0; j < now; ++j) {
    for (int32_t a = 0; a < after; ++a) {
      for (int32_t b = 0; b < before; ++b) {
        const cplx* column = in + a + int64_t{after} * b;
        cplx v = column[stride_k * (now - 1)];
        // Horner's rule from the highest k down sums x_k t^k.
        for (int32_t k = now - 2; k >= 0; --k) {
          const cplx x = column[stride_k * k];
          const double re = (v.re * t.re - v.im * t.im) + x.re;
          const double im = (v.re * t.im + v.im * t.re) + x.im;
          v = {re, im};
        }
        out[a + int64_t{after} * j + stride_b_out * b] = v;
      }
      const double re = t.re * w.re - t.im * w.im;
      const double im = t.re * w.im + t.im * w.re;
      t = {re, im};
    }
  }
}

}  // namespace

cplx* reference_fft(cplx* data, cplx* other, int32_t n) {
  // For n < 1, data is returned untouched; n = 1 runs one pass of size 1, a copy into other.
  if (n < 1) return data;
  int32_t after = 1;
  int32_t before = n;
  int32_t now = 1;
  int32_t position = 0;  // moves forward only: factors come in ascending order
  for (;;) {
    while (position < table_size && before % table_primes[position] != 0) ++position;
    if (position < table_size) {
      now = table_primes[position];
      before /= now;
    } else {
      now = before;
      before = 1;
    }
    reference_pass(data, after, now, before, other);
    cplx* const result = other;
    other = data;
    data = result;
    if (before == 1) return data;
    after *= now;
  }
}
