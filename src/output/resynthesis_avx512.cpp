// Eight samples at a time. Compiled with -mavx512f (which brings no FMA in
// GCC) and without tree vectorisation.
#define RESYNTHESIS_NAMESPACE resynthesis_avx512
#define RESYNTHESIS_LANES 8
#define RESYNTHESIS_VECTOR_SINE _ZGVeN8v_sin
#include "output/resynthesis_lanes.hpp"
