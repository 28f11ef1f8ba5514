// Four samples at a time. Compiled with -mavx2 but without FMA.
#include <cstdint>

namespace partigen::resynthesis_avx2 {
typedef double wide __attribute__((vector_size(4 * sizeof(double))));
}
// The C library exports its vector sines and cosines under their vector-ABI
// names only.
extern "C" partigen::resynthesis_avx2::wide _ZGVdN4v_sin(partigen::resynthesis_avx2::wide);
extern "C" partigen::resynthesis_avx2::wide _ZGVdN4v_cos(partigen::resynthesis_avx2::wide);

#define RESYNTHESIS_NAMESPACE resynthesis_avx2
#define RESYNTHESIS_LANES 4
#define RESYNTHESIS_SINE _ZGVdN4v_sin
#define RESYNTHESIS_COSINE _ZGVdN4v_cos
#include "output/resynthesis_lanes.hpp"
