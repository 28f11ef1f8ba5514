// Eight samples at a time. Compiled with -mavx512f (which brings no FMA in
// GCC) and without tree vectorisation.
#include <cstdint>

namespace partigen::resynthesis_avx512 {
typedef double wide __attribute__((vector_size(8 * sizeof(double))));
}
// The C library exports its vector sines and cosines under their vector-ABI
// names only.
extern "C" partigen::resynthesis_avx512::wide _ZGVeN8v_sin(partigen::resynthesis_avx512::wide);
extern "C" partigen::resynthesis_avx512::wide _ZGVeN8v_cos(partigen::resynthesis_avx512::wide);

#define RESYNTHESIS_NAMESPACE resynthesis_avx512
#define RESYNTHESIS_LANES 8
#define RESYNTHESIS_SINE _ZGVeN8v_sin
#define RESYNTHESIS_COSINE _ZGVeN8v_cos
#include "output/resynthesis_lanes.hpp"
