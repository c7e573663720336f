/*
 * Computes the plain interpolation for mono or stereo four taps at a time, with the same phase
 * split and row blending as the scalar loop. Each output frame gathers its products in one
 * register, which is folded down to one or two samples at the end. Builds without SSE2 forward to
 * the scalar kernel, so the symbol exists either way.
 */
#include "ResamplerKernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace Nerova::Sys::ResamplerKernels {

void interpolateSse2(const ResamplerTable& table, const Run& run)
{
    using Split = PhaseSplit<ResamplerTable>;
    constexpr uint32_t Groups = ResamplerTable::Taps / 4;
    const uint32_t ch = run.channels;
    uint64_t position = run.position;
    for (uint32_t i = 0; i < run.frames; ++i, position += run.step) {
        const uint32_t fraction = uint32_t(position);
        const __m128 blend = _mm_set1_ps(float(fraction & Split::BlendMask) * Split::BlendScale);
        const float* row = table.row(fraction >> Split::BlendBits);
        const float* delta = table.deltaRow(fraction >> Split::BlendBits);
        const float* x = run.input + std::size_t(position >> Resampler::FractionBits) * ch;
        __m128 acc = _mm_setzero_ps();
        for (uint32_t g = 0; g < Groups; ++g) {
            // Table rows are loaded as aligned, so they must start on 16-byte boundaries; the
            // input may begin at any frame and is loaded unaligned.
            const __m128 t =
                _mm_add_ps(_mm_load_ps(row + 4 * g), _mm_mul_ps(blend, _mm_load_ps(delta + 4 * g)));
            if (ch == 1) {
                acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(x + 4 * g), t));
            } else {
                // Interleaved pairs: each tap weighs a left and a right sample.
                acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(x + 8 * g), _mm_unpacklo_ps(t, t)));
                // With t = {a, b, c, d}, the low unpack gives a, a, b, b and this one c, c, d, d.
                acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(x + 8 * g + 4), _mm_unpackhi_ps(t, t)));
            }
        }
        // Folding the upper half onto the lower leaves the finished left and right sums in the two
        // low lanes; for mono these are partial sums that still need adding.
        acc = _mm_add_ps(acc, _mm_movehl_ps(acc, acc));
        if (ch == 1) {
            acc = _mm_add_ss(acc, _mm_shuffle_ps(acc, acc, 1));
            _mm_store_ss(run.out + i, acc);
        } else {
            _mm_storel_pi(reinterpret_cast<__m64*>(run.out + std::size_t(i) * 2), acc);
        }
    }
}

} // namespace Nerova::Sys::ResamplerKernels

#else

namespace Nerova::Sys::ResamplerKernels {
void interpolateSse2(const ResamplerTable& table, const Run& run) { interpolateScalar(table, run); }
} // namespace Nerova::Sys::ResamplerKernels

#endif
