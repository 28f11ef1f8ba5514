// The commonest layouts decoded with vectors, written once and compiled
// once per instruction set (partigen_kernels() in CMakeLists.txt, which
// defines PARTIGEN_KERNEL_SET and PARTIGEN_KERNEL_SET_<SET>) with that
// set's target flags: 16- and 24-bit PCM, mono or two channels mixed, with
// AVX2 instructions (which the AVX-512 flags bring too). Integers are
// summed exactly and converted exactly, and the sum of two is halved by a
// multiplication by 0.5, so every value is the one the plain decoder gives.
// The portable code leaves every frame to the plain decoder.
#include "wav/sample_decode_table.hpp"

#if defined(PARTIGEN_KERNEL_SET_AVX2) || defined(PARTIGEN_KERNEL_SET_AVX512)
#define SAMPLE_DECODE_VECTORS
#include <immintrin.h>
#elif !defined(PARTIGEN_KERNEL_SET_PORTABLE)
#error "sample_decode_kernels.cpp is compiled through partigen_kernels() in CMakeLists.txt"
#endif

namespace partigen {

namespace PARTIGEN_KERNEL_SET {
namespace {

#ifdef SAMPLE_DECODE_VECTORS
std::size_t decode_pcm(const uint8_t* data, std::size_t bytes, uint32_t bits, uint32_t channels, double* out,
                       std::size_t frames) {
  std::size_t done = 0;
  if (bits == 16 && channels == 2) {
    // Four frames (16 bytes) at a time: the two samples of each added as
    // one 32-bit sum.
    const __m128i ones = _mm_set1_epi16(1);
    const __m256d half = _mm256_set1_pd(0.5);
    for (; done + 4 <= frames; done += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 4 * done));
      const __m128i sums = _mm_madd_epi16(v, ones);
      _mm256_storeu_pd(out + done, _mm256_mul_pd(_mm256_cvtepi32_pd(sums), half));
    }
  } else if (bits == 16 && channels == 1) {
    for (; done + 8 <= frames; done += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 2 * done));
      const __m256i wide = _mm256_cvtepi16_epi32(v);
      _mm256_storeu_pd(out + done, _mm256_cvtepi32_pd(_mm256_castsi256_si128(wide)));
      _mm256_storeu_pd(out + done + 4, _mm256_cvtepi32_pd(_mm256_extracti128_si256(wide, 1)));
    }
  } else if (bits == 24 && (channels == 1 || channels == 2)) {
    // Eight samples (24 bytes) at a time, read as two 16-byte loads of
    // four samples each; each sample lands in the top three bytes of a
    // 32-bit lane, and an arithmetic shift brings it down with its sign.
    // The second load reads 4 bytes beyond the eight samples.
    const __m256i place = _mm256_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11,  //
                                           -1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    const std::size_t samples_each = 8;
    const std::size_t frames_each = samples_each / channels;
    const __m256d half = _mm256_set1_pd(0.5);
    for (; done + frames_each <= frames && 3 * channels * done + 28 <= bytes; done += frames_each) {
      const uint8_t* p = data + 3 * channels * done;
      const __m256i raw = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 12),
                                              reinterpret_cast<const __m128i*>(p));
      const __m256i samples = _mm256_srai_epi32(_mm256_shuffle_epi8(raw, place), 8);
      if (channels == 1) {
        _mm256_storeu_pd(out + done, _mm256_cvtepi32_pd(_mm256_castsi256_si128(samples)));
        _mm256_storeu_pd(out + done + 4, _mm256_cvtepi32_pd(_mm256_extracti128_si256(samples, 1)));
      } else {
        // Pairs added within each half, then the two halves' sums side by side.
        const __m256i pairs = _mm256_hadd_epi32(samples, samples);
        const __m256i sums = _mm256_permute4x64_epi64(pairs, 0x08);  // quadwords 0 and 2
        _mm256_storeu_pd(out + done, _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(sums)), half));
      }
    }
  }
  return done;
}
#else
std::size_t decode_pcm(const uint8_t*, std::size_t, uint32_t, uint32_t, double*, std::size_t) { return 0; }
#endif

}  // namespace
}  // namespace PARTIGEN_KERNEL_SET

template <>
const sample_decode_kernels compiled_kernels<sample_decode_kernels, instruction_set::PARTIGEN_KERNEL_SET>::table{
    PARTIGEN_KERNEL_SET::decode_pcm};

}  // namespace partigen
