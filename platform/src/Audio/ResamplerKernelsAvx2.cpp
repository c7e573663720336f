#include "ResamplerKernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace Nerova::Sys::ResamplerKernels {

namespace {

// The taps of one output frame, blended between two phases, against
// `Vectors` vectors of samples; two sums so that each multiply-add need not
// wait for the one before.
template <uint32_t Vectors>
__attribute__((target("avx2,fma"), always_inline)) inline __m256 dot(
    const float* x, const float* row, const float* delta, __m256 blend)
{
    __m256 even = _mm256_setzero_ps(), odd = _mm256_setzero_ps();
    for (uint32_t g = 0; g + 1 < Vectors; g += 2) {
        const __m256 t0 = _mm256_fmadd_ps(blend, _mm256_load_ps(delta + 8 * g), _mm256_load_ps(row + 8 * g));
        const __m256 t1 =
            _mm256_fmadd_ps(blend, _mm256_load_ps(delta + 8 * g + 8), _mm256_load_ps(row + 8 * g + 8));
        even = _mm256_fmadd_ps(_mm256_loadu_ps(x + 8 * g), t0, even);
        odd = _mm256_fmadd_ps(_mm256_loadu_ps(x + 8 * g + 8), t1, odd);
    }
    if (Vectors % 2) {
        constexpr uint32_t g = Vectors - 1;
        const __m256 t = _mm256_fmadd_ps(blend, _mm256_load_ps(delta + 8 * g), _mm256_load_ps(row + 8 * g));
        even = _mm256_fmadd_ps(_mm256_loadu_ps(x + 8 * g), t, even);
    }
    return _mm256_add_ps(even, odd);
}

// One run for mono (Channels 1) or interleaved stereo (2): stereo frames meet
// the rows that hold every tap twice, so both run the same loop.
template <uint32_t Channels>
__attribute__((target("avx2,fma"))) void interpolateRun(const ResamplerTable& table, const Run& run)
{
    static_assert(ResamplerTable::Taps % 8 == 0, "eight taps per vector");
    constexpr uint32_t Vectors = ResamplerTable::Taps * Channels / 8;
    uint64_t position = run.position;
    for (uint32_t i = 0; i < run.frames; ++i, position += run.step) {
        const uint32_t fraction = uint32_t(position);
        const __m256 blend = _mm256_set1_ps(float(fraction & BlendMask) * BlendScale);
        const uint32_t phase = fraction >> BlendBits;
        const float* x = run.input + std::size_t(position >> Resampler::FractionBits) * Channels;
        const __m256 acc = Channels == 1
            ? dot<Vectors>(x, table.row(phase), table.deltaRow(phase), blend)
            : dot<Vectors>(x, table.pairRow(phase), table.pairDeltaRow(phase), blend);
        __m128 sum = _mm_add_ps(_mm256_castps256_ps128(acc), _mm256_extractf128_ps(acc, 1));
        sum = _mm_add_ps(sum, _mm_movehl_ps(sum, sum));
        if (Channels == 1) {
            sum = _mm_add_ss(sum, _mm_shuffle_ps(sum, sum, 1));
            _mm_store_ss(run.out + i, sum);
        } else {
            _mm_storel_pi(reinterpret_cast<__m64*>(run.out + std::size_t(i) * 2), sum);
        }
    }
}

} // namespace

// Built for AVX2 and FMA whatever the project's baseline; kernelFor() only
// picks it on processors that have both.
void interpolateAvx2(const ResamplerTable& table, const Run& run)
{
    if (run.channels == 1)
        interpolateRun<1>(table, run);
    else
        interpolateRun<2>(table, run);
}

// The stretched kernel: the weight of tap k is the prototype at (k - t) / step,
// read from its table by linear interpolation, eight taps at a time.
__attribute__((target("avx2,fma"))) void interpolateWideAvx2(const ResamplerTable& table, const WideRun& run)
{
    const uint32_t ch = run.channels;
    const float* points = table.prototypePoints();
    const float resolution = float(ResamplerTable::PrototypeResolution);
    const float last = float(ResamplerTable::PrototypePoints - 1);
    const float scale = float(double(Resampler::UnitStep) / double(run.step)); // 1 / step
    const int first = 1 - int(run.reach);
    const uint32_t count = 2 * run.reach;
    const __m256 lanes = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 pointStep = _mm256_set1_ps(scale * resolution);
    const __m256 scaleVector = _mm256_set1_ps(scale);
    const __m256 zero = _mm256_setzero_ps(), top = _mm256_set1_ps(last);
    const __m256i firstHalf = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    const __m256i secondHalf = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
    uint64_t position = run.position;
    for (uint32_t i = 0; i < run.frames; ++i, position += run.step) {
        const float t = float(uint32_t(position)) * (1.0f / 4294967296.0f);
        const float* x =
            run.centre + (std::ptrdiff_t(position >> Resampler::FractionBits) + first) * std::ptrdiff_t(ch);
        // Where in the table tap 0 falls.
        const float start = ((float(first) - t) * scale + float(ResamplerTable::HalfTaps)) * resolution;
        __m256 acc = _mm256_setzero_ps(), other = _mm256_setzero_ps();
        for (uint32_t k = 0; k < count; k += 8) {
            const __m256 u = _mm256_fmadd_ps(
                _mm256_add_ps(lanes, _mm256_set1_ps(float(k))), pointStep, _mm256_set1_ps(start));
            // Taps past the kernel's ends, and lanes past the last tap, weigh 0.
            const __m256 inside = _mm256_and_ps(
                _mm256_and_ps(_mm256_cmp_ps(u, zero, _CMP_GT_OQ), _mm256_cmp_ps(u, top, _CMP_LT_OQ)),
                _mm256_cmp_ps(_mm256_add_ps(lanes, _mm256_set1_ps(float(k))), _mm256_set1_ps(float(count)),
                    _CMP_LT_OQ));
            const __m256 clamped = _mm256_min_ps(_mm256_max_ps(u, zero), _mm256_set1_ps(last - 1.0f));
            const __m256i index = _mm256_cvttps_epi32(clamped);
            const __m256 f = _mm256_sub_ps(clamped, _mm256_cvtepi32_ps(index));
            const __m256 a = _mm256_i32gather_ps(points, index, 4);
            const __m256 b = _mm256_i32gather_ps(points + 1, index, 4);
            const __m256 w =
                _mm256_and_ps(_mm256_mul_ps(_mm256_fmadd_ps(f, _mm256_sub_ps(b, a), a), scaleVector), inside);
            const __m256i live = _mm256_castps_si256(inside);
            if (ch == 1) {
                acc = _mm256_fmadd_ps(_mm256_maskload_ps(x + k, live), w, acc);
            } else {
                const __m256i liveLow = _mm256_permutevar8x32_epi32(live, firstHalf);
                const __m256i liveHigh = _mm256_permutevar8x32_epi32(live, secondHalf);
                acc = _mm256_fmadd_ps(
                    _mm256_maskload_ps(x + 2 * k, liveLow), _mm256_permutevar8x32_ps(w, firstHalf), acc);
                other = _mm256_fmadd_ps(_mm256_maskload_ps(x + 2 * k + 8, liveHigh),
                    _mm256_permutevar8x32_ps(w, secondHalf), other);
            }
        }
        acc = _mm256_add_ps(acc, other);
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
void interpolateWideAvx2(const ResamplerTable& table, const WideRun& run) { interpolateWide(table, run); }
} // namespace Nerova::Sys::ResamplerKernels

#endif
