#pragma once

#include <NerovaSys/Audio/Resampler.h>
#include <NerovaSys/Audio/ResamplerTable.h>

#include <cstdint>

namespace Nerova::Sys::ResamplerKernels {

// How a 32.32 position splits: the top bits of the fraction pick a row of
// `Table`, the rest blend it with the next one.
template <typename Table>
struct PhaseSplit {
    static constexpr uint32_t BlendBits = Resampler::FractionBits - Table::PhaseBits;
    static constexpr uint32_t BlendMask = (1u << BlendBits) - 1;
    static constexpr float BlendScale = 1.0f / float(1u << BlendBits);
};

// One run of interpolation: `frames` outputs from `input` (interleaved, the
// first tap of the first output at frame 0), starting at the fraction
// `position` and moving by `step`.
struct Run {
    const float* input;
    uint32_t channels;
    float* out;
    uint32_t frames;
    uint64_t position;
    uint64_t step;
};

// A run with the kernel stretched by the step (above one frame per output
// frame): `centre` is the frame at the first output's position, and the taps
// reach `reach` frames after the position and reach - 1 before it.
struct WideRun {
    const float* centre;
    uint32_t channels;
    float* out;
    uint32_t frames;
    uint64_t position;
    uint64_t step;
    uint32_t reach;
};
void interpolateWide(const ResamplerTable& table, const WideRun& run);
// The same for mono and stereo on processors with AVX2 and FMA.
void interpolateWideAvx2(const ResamplerTable& table, const WideRun& run);

// The best stretched kernel this processor runs for `channels`.
using WideKernel = void (*)(const ResamplerTable&, const WideRun&);
WideKernel wideKernelFor(uint32_t channels);

// Any channel count.
void interpolateScalar(const ResamplerTable& table, const Run& run);
// Mono and stereo only, on the instruction sets named.
void interpolateSse2(const ResamplerTable& table, const Run& run);
void interpolateAvx2(const ResamplerTable& table, const Run& run);

// The best kernel this processor runs for `channels`.
using Kernel = void (*)(const ResamplerTable&, const Run&);
Kernel kernelFor(uint32_t channels);

// The same with the short kernel: `run.input` is its own first tap.
void interpolateScalar(const ShortResamplerTable& table, const Run& run);
void interpolateAvx2(const ShortResamplerTable& table, const Run& run);
using ShortKernel = void (*)(const ShortResamplerTable&, const Run&);
ShortKernel shortKernelFor(uint32_t channels);

} // namespace Nerova::Sys::ResamplerKernels
