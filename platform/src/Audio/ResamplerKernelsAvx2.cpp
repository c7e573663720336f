#include "ResamplerKernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace Nerova::Sys::ResamplerKernels {

namespace {

// Eight taps of one output frame, blended between two phases.
__attribute__((target("avx2,fma"), always_inline)) inline __m256 blended(
    const float* row, const float* delta, uint32_t group, __m256 blend)
{
    return _mm256_fmadd_ps(blend, _mm256_load_ps(delta + 8 * group), _mm256_load_ps(row + 8 * group));
}

// Where one output frame reads its input and which taps weigh it.
struct Tap {
    const float* x; // the frame under the first tap
    const float* row;
    const float* delta;
    __m256 blend;
};

template <uint32_t Channels, typename Table>
__attribute__((target("avx2,fma"), always_inline)) inline Tap tapAt(
    const Table& table, const Run& run, uint64_t position)
{
    using Split = PhaseSplit<Table>;
    const uint32_t fraction = uint32_t(position);
    const uint32_t phase = fraction >> Split::BlendBits;
    return Tap{run.input + std::size_t(position >> Resampler::FractionBits) * Channels,
        Channels == 1 ? table.row(phase) : table.pairRow(phase),
        Channels == 1 ? table.deltaRow(phase) : table.pairDeltaRow(phase),
        _mm256_set1_ps(float(fraction & Split::BlendMask) * Split::BlendScale)};
}

// The products of Frames output frames, each summed in its own register (the
// frames are independent, so their multiply-adds overlap). Stereo blends each
// group of eight taps once and unpacks it into the weights of its sixteen
// samples; the pair rows are ordered for that.
template <uint32_t Channels, uint32_t Taps, uint32_t Frames>
__attribute__((target("avx2,fma"), always_inline)) inline void dot(
    const Tap (&taps)[Frames], __m256 (&sums)[Frames])
{
    constexpr uint32_t Groups = Taps / 8;
    // Unrolled whole, so that the sums and taps stay in registers.
#pragma GCC unroll 8
    for (uint32_t j = 0; j < Frames; ++j) sums[j] = _mm256_setzero_ps();
#pragma GCC unroll 8
    for (uint32_t g = 0; g < Groups; ++g)
#pragma GCC unroll 8
        for (uint32_t j = 0; j < Frames; ++j) {
            const __m256 t = blended(taps[j].row, taps[j].delta, g, taps[j].blend);
            const float* x = taps[j].x;
            if (Channels == 1) {
                sums[j] = _mm256_fmadd_ps(_mm256_loadu_ps(x + 8 * g), t, sums[j]);
            } else {
                sums[j] = _mm256_fmadd_ps(_mm256_loadu_ps(x + 16 * g), _mm256_unpacklo_ps(t, t), sums[j]);
                sums[j] = _mm256_fmadd_ps(_mm256_loadu_ps(x + 16 * g + 8), _mm256_unpackhi_ps(t, t), sums[j]);
            }
        }
}

// Four mono sums of eight products each, reduced to four outputs.
__attribute__((target("avx2,fma"), always_inline)) inline void storeMono(const __m256 (&s)[4], float* out)
{
    const __m256 h = _mm256_hadd_ps(_mm256_hadd_ps(s[0], s[1]), _mm256_hadd_ps(s[2], s[3]));
    _mm_storeu_ps(out, _mm_add_ps(_mm256_castps256_ps128(h), _mm256_extractf128_ps(h, 1)));
}

// Four stereo sums (left and right alternating) reduced to four frames.
__attribute__((target("avx2,fma"), always_inline)) inline void storeStereo(const __m256 (&s)[4], float* out)
{
    const __m256 s01 =
        _mm256_add_ps(_mm256_permute2f128_ps(s[0], s[1], 0x20), _mm256_permute2f128_ps(s[0], s[1], 0x31));
    const __m256 s23 =
        _mm256_add_ps(_mm256_permute2f128_ps(s[2], s[3], 0x20), _mm256_permute2f128_ps(s[2], s[3], 0x31));
    // Frames 0 and 2 in the low lane, 1 and 3 in the high one.
    const __m256 sum = _mm256_add_ps(_mm256_shuffle_ps(s01, s23, _MM_SHUFFLE(1, 0, 1, 0)),
        _mm256_shuffle_ps(s01, s23, _MM_SHUFFLE(3, 2, 3, 2)));
    _mm256_storeu_ps(
        out, _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(sum), _MM_SHUFFLE(3, 1, 2, 0))));
}

// One run for mono or interleaved stereo: four frames at a time, then one.
template <uint32_t Channels, typename Table>
__attribute__((target("avx2,fma"))) void interpolateRun(const Table& table, const Run& run)
{
    const uint64_t step = run.step;
    float* out = run.out;
    uint64_t position = run.position;
    uint32_t i = 0;
    for (; i + 4 <= run.frames; i += 4, position += 4 * step) {
        const Tap taps[4] = {tapAt<Channels>(table, run, position),
            tapAt<Channels>(table, run, position + step), tapAt<Channels>(table, run, position + 2 * step),
            tapAt<Channels>(table, run, position + 3 * step)};
        __m256 sums[4];
        dot<Channels, Table::Taps>(taps, sums);
        if (Channels == 1)
            storeMono(sums, out + i);
        else
            storeStereo(sums, out + std::size_t(i) * 2);
    }
    for (; i < run.frames; ++i, position += step) {
        const Tap taps[1] = {tapAt<Channels>(table, run, position)};
        __m256 sums[1];
        dot<Channels, Table::Taps>(taps, sums);
        __m128 sum = _mm_add_ps(_mm256_castps256_ps128(sums[0]), _mm256_extractf128_ps(sums[0], 1));
        sum = _mm_add_ps(sum, _mm_movehl_ps(sum, sum));
        if (Channels == 1) {
            sum = _mm_add_ss(sum, _mm_shuffle_ps(sum, sum, 1));
            _mm_store_ss(out + i, sum);
        } else {
            _mm_storel_pi(reinterpret_cast<__m64*>(out + std::size_t(i) * 2), sum);
        }
    }
}

template <typename Table>
__attribute__((target("avx2,fma"))) void interpolateMonoOrStereo(const Table& table, const Run& run)
{
    if (run.channels == 1)
        interpolateRun<1>(table, run);
    else
        interpolateRun<2>(table, run);
}

} // namespace

// Built for AVX2 and FMA whatever the project's baseline; kernelFor() only
// picks it on processors that have both.
void interpolateAvx2(const ResamplerTable& table, const Run& run) { interpolateMonoOrStereo(table, run); }

void interpolateAvx2(const ShortResamplerTable& table, const Run& run)
{
    interpolateMonoOrStereo(table, run);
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
void interpolateAvx2(const ShortResamplerTable& table, const Run& run) { interpolateScalar(table, run); }
void interpolateWideAvx2(const ResamplerTable& table, const WideRun& run) { interpolateWide(table, run); }
} // namespace Nerova::Sys::ResamplerKernels

#endif
