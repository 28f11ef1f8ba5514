// The program as it was with the literal transform, for the process-level
// comparison in bench/run.sh: this definition of fft() comes before the core
// library on the link line, so the library's own transform is never linked.
// It must be partigen::fft itself: a definition outside the namespace would
// leave the calls to the library's.
#include "analysis/fft.hpp"
#include "support/fft_reference.hpp"

namespace partigen {

cplx* fft(cplx* data, cplx* other, int32_t n) { return reference_fft(data, other, n); }

// The literal transform keeps no multipliers.
void let_go_of_multipliers() {}

}  // namespace partigen
