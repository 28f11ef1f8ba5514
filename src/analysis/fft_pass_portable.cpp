// The pass for any processor: pairs and vectors of two doubles, in the
// compiler's generic vector code where the target has no such vectors.
#define FFT_PASS_NAMESPACE fft_portable
#define FFT_PASS_LANES 2
// With one value per vector, b innermost pays off up to more a (measured).
#define FFT_PASS_A_INNER_FROM 16
#include "analysis/fft_passes.hpp"
#include "analysis/fft_pass.hpp"
