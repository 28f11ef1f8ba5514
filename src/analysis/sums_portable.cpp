// The sums for any processor: vectors of two doubles, in the compiler's
// generic vector code where the target has no such vectors.
#define SUMS_NAMESPACE sums_portable
#define SUMS_LANES 2
#include "analysis/sums_variants.hpp"
#include "analysis/sums_kernels.hpp"
