#include "ResamplerKernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace Nerova::Sys::ResamplerKernels {

// Built for AVX2 and FMA whatever the project's baseline; kernelFor() only
// picks it on processors that have both.
__attribute__((target("avx2,fma"))) void interpolateAvx2(const ResamplerTable& table, const Run& run)
{
    static_assert(ResamplerTable::Taps % 8 == 0, "eight taps per vector");
    constexpr uint32_t Groups = ResamplerTable::Taps / 8;
    const uint32_t ch = run.channels;
    // Tap k weighs the left and right sample of frame k: each tap twice.
    const __m256i firstHalf = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    const __m256i secondHalf = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
    uint64_t position = run.position;
    for (uint32_t i = 0; i < run.frames; ++i, position += run.step) {
        const uint32_t fraction = uint32_t(position);
        const __m256 blend = _mm256_set1_ps(float(fraction & BlendMask) * BlendScale);
        const float* row = table.row(fraction >> BlendBits);
        const float* delta = table.deltaRow(fraction >> BlendBits);
        const float* x = run.input + std::size_t(position >> Resampler::FractionBits) * ch;
        __m256 acc = _mm256_setzero_ps();
        for (uint32_t g = 0; g < Groups; ++g) {
            const __m256 t = _mm256_fmadd_ps(blend, _mm256_load_ps(delta + 8 * g), _mm256_load_ps(row + 8 * g));
            if (ch == 1) {
                acc = _mm256_fmadd_ps(_mm256_loadu_ps(x + 8 * g), t, acc);
            } else {
                acc = _mm256_fmadd_ps(_mm256_loadu_ps(x + 16 * g), _mm256_permutevar8x32_ps(t, firstHalf), acc);
                acc = _mm256_fmadd_ps(_mm256_loadu_ps(x + 16 * g + 8), _mm256_permutevar8x32_ps(t, secondHalf), acc);
            }
        }
        __m128 sum = _mm_add_ps(_mm256_castps256_ps128(acc), _mm256_extractf128_ps(acc, 1));
        sum = _mm_add_ps(sum, _mm_movehl_ps(sum, sum));
        if (ch == 1) {
            sum = _mm_add_ss(sum, _mm_shuffle_ps(sum, sum, 1));
            _mm_store_ss(run.out + i, sum);
        } else {
            _mm_storel_pi(reinterpret_cast<__m64*>(run.out + std::size_t(i) * 2), sum);
        }
    }
}

} // namespace Nerova::Sys::ResamplerKernels

#else

namespace Nerova::Sys::ResamplerKernels {
void interpolateAvx2(const ResamplerTable& table, const Run& run) { interpolateSse2(table, run); }
} // namespace Nerova::Sys::ResamplerKernels

#endif
