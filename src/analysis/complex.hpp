#pragma once

namespace partigen {

// A complex value with named parts. The transform's arithmetic is written
// out on these parts wherever the order of operations fixes the bits.
struct cplx {
  double re;
  double im;
};

}  // namespace partigen
