/*
 * Turns runs of source frames into output frames by weighted sums, and chooses at run time which
 * implementation the processor gets. The plain path blends two neighbouring table rows for each
 * output; the wide path evaluates the prototype afresh at each tap, because its taps spread with
 * the step. The selectors send more than two channels to the portable loops.
 */
#include "ResamplerKernels.h"

#include <cstddef>

namespace Nerova::Sys::ResamplerKernels {

namespace {

template <typename Table>
void interpolateScalarWith(const Table& table, const Run& run)
{
    using Split = PhaseSplit<Table>;
    constexpr uint32_t Taps = Table::Taps;
    const uint32_t ch = run.channels;
    uint64_t position = run.position;
    float taps[Taps];
    for (uint32_t i = 0; i < run.frames; ++i, position += run.step) {
        // The cast drops the whole frames and keeps the 32-bit fraction: from position 0 with a
        // step of 1.5, outputs start at frames 0, 1 and 3 with fractions 0, 0.5 and 0.
        const uint32_t fraction = uint32_t(position);
        const float blend = float(fraction & Split::BlendMask) * Split::BlendScale;
        const float* row = table.row(fraction >> Split::BlendBits);
        const float* delta = table.deltaRow(fraction >> Split::BlendBits);
        for (uint32_t k = 0; k < Taps; ++k) taps[k] = row[k] + blend * delta[k];
        const float* x = run.input + std::size_t(position >> Resampler::FractionBits) * ch;
        for (uint32_t c = 0; c < ch; ++c) {
            float sum = 0.0f;
            for (uint32_t k = 0; k < Taps; ++k) sum += x[std::size_t(k) * ch + c] * taps[k];
            run.out[std::size_t(i) * ch + c] = sum;
        }
    }
}

} // namespace

void interpolateScalar(const ResamplerTable& table, const Run& run) { interpolateScalarWith(table, run); }
void interpolateScalar(const ShortResamplerTable& table, const Run& run)
{
    interpolateScalarWith(table, run);
}

void interpolateWide(const ResamplerTable& table, const WideRun& run)
{
    // sum has room for this many channels, so run.channels must not exceed it.
    constexpr uint32_t MaxChannels = 8;
    const uint32_t ch = run.channels;
    const float scale = float(double(Resampler::UnitStep) / double(run.step)); // 1 / step
    // A reach of 32 gives offsets -31 to 32, 64 taps in all.
    const int first = 1 - int(run.reach);
    const uint32_t count = 2 * run.reach;
    uint64_t position = run.position;
    for (uint32_t i = 0; i < run.frames; ++i, position += run.step) {
        const float t = float(uint32_t(position)) * (1.0f / 4294967296.0f);
        const float* x =
            run.centre + (std::ptrdiff_t(position >> Resampler::FractionBits) + first) * std::ptrdiff_t(ch);
        float sum[MaxChannels] = {};
        for (uint32_t k = 0; k < count; ++k) {
            // The second scale offsets the larger number of taps: at step 2 about twice as many
            // contribute, each at half weight, so the gain stays near one.
            const float weight = table.prototype((float(first + int(k)) - t) * scale) * scale;
            for (uint32_t c = 0; c < ch; ++c) sum[c] += x[std::size_t(k) * ch + c] * weight;
        }
        for (uint32_t c = 0; c < ch; ++c) run.out[std::size_t(i) * ch + c] = sum[c];
    }
}

namespace {

bool hasAvx2()
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return avx2;
#else
    return false;
#endif
}

} // namespace

WideKernel wideKernelFor(uint32_t channels)
{
    return channels <= 2 && hasAvx2() ? &interpolateWideAvx2 : &interpolateWide;
}

Kernel kernelFor(uint32_t channels)
{
    // The vector kernels treat any count other than one as stereo.
    if (channels > 2) return static_cast<Kernel>(&interpolateScalar);
    if (hasAvx2()) return static_cast<Kernel>(&interpolateAvx2);
#if defined(__SSE2__)
    return &interpolateSse2;
#else
    return static_cast<Kernel>(&interpolateScalar);
#endif
}

ShortKernel shortKernelFor(uint32_t channels)
{
    // No SSE2 variant takes the short table, so without AVX2 it goes to the scalar loop.
    if (channels <= 2 && hasAvx2()) return static_cast<ShortKernel>(&interpolateAvx2);
    return static_cast<ShortKernel>(&interpolateScalar);
}

} // namespace Nerova::Sys::ResamplerKernels
