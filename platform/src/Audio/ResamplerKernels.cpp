#include "ResamplerKernels.h"

#include <cstddef>

namespace Nerova::Sys::ResamplerKernels {

void interpolateScalar(const ResamplerTable& table, const Run& run)
{
    constexpr uint32_t Taps = ResamplerTable::Taps;
    const uint32_t ch = run.channels;
    uint64_t position = run.position;
    float taps[Taps];
    for (uint32_t i = 0; i < run.frames; ++i, position += run.step) {
        const uint32_t fraction = uint32_t(position);
        const float blend = float(fraction & BlendMask) * BlendScale;
        const float* row = table.row(fraction >> BlendBits);
        const float* delta = table.deltaRow(fraction >> BlendBits);
        for (uint32_t k = 0; k < Taps; ++k) taps[k] = row[k] + blend * delta[k];
        const float* x = run.input + std::size_t(position >> Resampler::FractionBits) * ch;
        for (uint32_t c = 0; c < ch; ++c) {
            float sum = 0.0f;
            for (uint32_t k = 0; k < Taps; ++k) sum += x[std::size_t(k) * ch + c] * taps[k];
            run.out[std::size_t(i) * ch + c] = sum;
        }
    }
}

Kernel kernelFor(uint32_t channels)
{
    if (channels > 2) return &interpolateScalar;
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (avx2) return &interpolateAvx2;
#endif
#if defined(__SSE2__)
    return &interpolateSse2;
#else
    return &interpolateScalar;
#endif
}

} // namespace Nerova::Sys::ResamplerKernels
