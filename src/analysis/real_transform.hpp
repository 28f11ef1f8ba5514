#pragma once

#include "analysis/complex.hpp"
#include "common/unzeroed_allocator.hpp"
#include "analysis/numeric.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace partigen {

// The transform of n real values (n even) through one complex transform
// of n / 2: the even values as the real parts and the odd ones as the
// imaginary parts, then bin k = E[k] + e^(-2 pi i k / n) O[k], with E and O
// taken apart from the symmetry of real signals' transforms (Brigham, The
// Fast Fourier Transform, 1974, section 10.10). Half the work and half the
// memory of a complex transform of the values as they are. The plan holds
// the transform's two buffers, so that one transform after another reuses
// them.
class real_transform {
 public:
  real_transform() = default;
  // The two arrays point into the plan's own block: a copy would share it.
  real_transform(const real_transform&) = delete;
  real_transform& operator=(const real_transform&) = delete;
  real_transform(real_transform&&) = default;
  real_transform& operator=(real_transform&&) = default;

  // Transforms `values`, whose storage the caller may reuse as soon as
  // this returns: the bins stay with the plan.
  void forward(std::span<const double> values);

  // The same for n values (n even) that the caller writes, whole, into the
  // room this returns, the plan's own buffer: a long transform then takes
  // no room for its values besides. Transformed by forward_in_place().
  std::span<double> values_room(int32_t n);
  void forward_in_place();

  // Room for n doubles beside the bins of the last transform (the array
  // its passes wrote before the last), free until the next transform: what
  // a caller derives from the bins can lie there instead of in room of its
  // own.
  std::span<double> spare_room();

  // Bins 0 .. n/2 - 1 of the last transform, in order: take(k, bin). The
  // turn e^(-2 pi i k / n) advances by a fixed step from one bin to the
  // next, as the bins are walked in order.
  template <class Take>
  void walk_bins(Take&& take) const;

 private:
  int32_t n_ = 0;
  const cplx* packed_ = nullptr;
  // The transform's two arrays, one after the other in one block: a long
  // transform then takes one piece of the heap, which the room the stages
  // before it gave back can hold where two would leave it split. Filled
  // whole before they are read: the packing fills the first, and each pass
  // of the transform fills the array it writes.
  std::vector<cplx, unzeroed_allocator<cplx>> room_;
  cplx* data_ = nullptr;
  cplx* other_ = nullptr;
  double step_cos_ = 1.0;
  double step_sin_ = 0.0;
};

template <class Take>
void real_transform::walk_bins(Take&& take) const {
  const int32_t half = n_ / 2;
  rotation turn{1.0, 0.0, step_cos_, step_sin_};
  for (int32_t k = 0; k < half; ++k) {
    const cplx& a = packed_[k];
    const cplx& b = packed_[(half - k) % half];
    // E = (a + conj b) / 2, O = (a - conj b) / 2i.
    const double even_re = 0.5 * (a.re + b.re);
    const double even_im = 0.5 * (a.im - b.im);
    const double odd_re = 0.5 * (a.im + b.im);
    const double odd_im = -0.5 * (a.re - b.re);
    take(k, cplx{even_re + turn.cos * odd_re - turn.sin * odd_im, even_im + turn.cos * odd_im + turn.sin * odd_re});
    turn.advance();
  }
}

}  // namespace partigen
