// One sample at a time, with the scalar sine and cosine.
#include <cmath>
#include <cstdint>

namespace partigen::resynthesis_portable {
typedef double wide __attribute__((vector_size(sizeof(double))));

namespace {
wide sine_of(wide x) { return wide{std::sin(x[0])}; }
wide cosine_of(wide x) { return wide{std::cos(x[0])}; }
}  // namespace
}  // namespace resynthesis_portable

#define RESYNTHESIS_NAMESPACE resynthesis_portable
#define RESYNTHESIS_LANES 1
#define RESYNTHESIS_SINE sine_of
#define RESYNTHESIS_COSINE cosine_of
#include "output/resynthesis_lanes.hpp"
