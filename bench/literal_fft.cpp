// The program as it was with the literal transform, for the process-level
// comparison in bench/run.sh: this definition of fft() comes before the core
// library on the link line, so the library's own transform is never linked.
#include "analysis/fft.hpp"
#include "support/fft_reference.hpp"

using namespace partigen;

cplx* fft(cplx* data, cplx* other, int32_t n) { return reference_fft(data, other, n); }
