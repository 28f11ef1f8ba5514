// The sums with vectors of eight doubles: one vector holds all eight
// chains. Compiled with -mavx512f but without FMA, so no multiply and add
// can be fused.
#define SUMS_NAMESPACE sums_avx512
#define SUMS_LANES 8
#include "analysis/sums_variants.hpp"
#include "analysis/sums_kernels.hpp"
