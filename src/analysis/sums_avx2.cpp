// The sums with vectors of four doubles. Compiled with -mavx2 but without
// FMA, so no multiply and add can be fused.
#define SUMS_NAMESPACE sums_avx2
#define SUMS_LANES 4
#include "analysis/sums_variants.hpp"
#include "analysis/sums_kernels.hpp"
