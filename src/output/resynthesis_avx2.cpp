// Four samples at a time. Compiled with -mavx2 but without FMA.
#define RESYNTHESIS_NAMESPACE resynthesis_avx2
#define RESYNTHESIS_LANES 4
#define RESYNTHESIS_VECTOR_SINE _ZGVdN4v_sin
#include "output/resynthesis_lanes.hpp"
