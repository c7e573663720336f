#pragma once

#include <NerovaSys/Audio/PcmFormat.h>

#include <cstddef>
#include <cstdint>

namespace Nerova::Sys::MixKernels {

// PCM samples to float in [-1, 1). Float input that is not finite becomes 0,
// so one damaged sample cannot poison the whole mix.
void convertToFloat(SampleKind kind, uint32_t bitsPerSample, const uint8_t* source, float* out,
                    size_t samples);

// Adds `frames` frames of `in` (sourceChannels interleaved) into `bus`
// (busChannels interleaved) with the gain gains[d * sourceChannels + s].
void mixScaled(const float* in, uint32_t sourceChannels, float* bus, uint32_t busChannels, uint32_t frames,
               const float* gains);

// The same, moving each gain linearly from `from` to `to` over the first
// `rampFrames` frames and holding `to` after them.
void mixRamped(const float* in, uint32_t sourceChannels, float* bus, uint32_t busChannels, uint32_t frames,
               const float* from, const float* to, uint32_t rampFrames);

// The bus to the output's float samples, limited to [-1, 1].
void clipToOutput(const float* bus, float* out, size_t samples);

} // namespace Nerova::Sys::MixKernels
