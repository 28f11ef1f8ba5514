/*
 * Picks the table of sum functions for an instruction set; each table is built once, on the first
 * call, from one compiled variant's functions in sum_kernels field order.
 */
#include "analysis/sums.hpp"

#include "analysis/sums_variants.hpp"

namespace partigen {

const sum_kernels& sums_with(instruction_set set) {
  static const sum_kernels portable{sums_portable::dot,           sums_portable::dot_two,
                                    sums_portable::blend_rows,    sums_portable::sum,
                                    sums_portable::add_to_chains, sums_portable::squares_about, sums_portable::resample_rows,
                                    sums_portable::cross_sums};
#ifdef PARTIGEN_SIMD_VARIANTS
  static const sum_kernels avx2{sums_avx2::dot,           sums_avx2::dot_two,       sums_avx2::blend_rows,
                                sums_avx2::sum,           sums_avx2::add_to_chains, sums_avx2::squares_about, sums_avx2::resample_rows,
                                sums_avx2::cross_sums};
  static const sum_kernels avx512{sums_avx512::dot,           sums_avx512::dot_two,       sums_avx512::blend_rows,
                                  sums_avx512::sum,           sums_avx512::add_to_chains, sums_avx512::squares_about, sums_avx512::resample_rows,
                                  sums_avx512::cross_sums};
  // Without PARTIGEN_SIMD_VARIANTS only the portable table exists and set is ignored; with it, any
  // set other than avx2 or avx512 gets the portable table.
  if (set == instruction_set::avx2) return avx2;
  if (set == instruction_set::avx512) return avx512;
#else
  (void)set;
#endif
  return portable;
}

}  // namespace partigen
