#pragma once

#include <NerovaSys/Audio/PcmFormat.h>

#include <cstddef>
#include <cstdint>

namespace Nerova::Sys::MixKernels {

// PCM samples to float in [-1, 1). Float input that is not finite becomes 0,
// so one damaged sample cannot poison the whole mix.
void convertToFloat(
    SampleKind kind, uint32_t bitsPerSample, const uint8_t* source, float* out, size_t samples);

// Adds `frames` frames of `in` (sourceChannels interleaved) into `bus`
// (busChannels interleaved) with the gain gains[d * sourceChannels + s].
void mixScaled(const float* in, uint32_t sourceChannels, float* bus, uint32_t busChannels, uint32_t frames,
    const float* gains);

// The gains of one voice over one quantum: each moves linearly from
// from[g] to to[g] over the quantum's first `rampFrames` frames and holds
// to[g] after them. Equal gains (or no ramp) mix at `to` throughout.
struct Gains {
    const float* from;
    const float* to;
    uint32_t rampFrames;
};

// Adds `frames` frames into the bus as mixScaled does, with `gains`, the
// first of them being frame `offset` of the quantum.
void mixGains(const float* in, uint32_t sourceChannels, float* bus, uint32_t busChannels, uint32_t frames,
    const Gains& gains, uint32_t offset);

// The same straight from PCM in the voice's format: converted, scaled and
// added in one pass, with the sums convertToFloat and mixGains would give.
void mixPcm(const PcmFormat& format, const uint8_t* pcm, float* bus, uint32_t busChannels, uint32_t frames,
    const Gains& gains, uint32_t offset);

// The bus to the output's float samples, limited to [-1, 1].
void clipToOutput(const float* bus, float* out, size_t samples);

} // namespace Nerova::Sys::MixKernels
