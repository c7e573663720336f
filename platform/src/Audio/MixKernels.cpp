#include "MixKernels.h"

#include <cmath>
#include <cstring>

namespace Nerova::Sys::MixKernels {

namespace {

template <typename Read>
void convertEach(const uint8_t* source, float* out, size_t samples, size_t width, Read read)
{
    for (size_t i = 0; i < samples; ++i) out[i] = read(source + i * width);
}

bool isDiagonal(const float* gains, uint32_t channels)
{
    for (uint32_t d = 0; d < channels; ++d)
        for (uint32_t s = 0; s < channels; ++s)
            if (d != s && gains[d * channels + s] != 0.0f) return false;
    return true;
}

} // namespace

void convertToFloat(SampleKind kind, uint32_t bitsPerSample, const uint8_t* source, float* out, size_t samples)
{
    if (kind == SampleKind::Float) {
        std::memcpy(out, source, samples * sizeof(float));
        for (size_t i = 0; i < samples; ++i)
            if (!std::isfinite(out[i])) out[i] = 0.0f;
        return;
    }
    switch (bitsPerSample) {
    case 8:
        convertEach(source, out, samples, 1, [](const uint8_t* p) { return (float(p[0]) - 128.0f) * (1.0f / 128.0f); });
        break;
    case 16:
        convertEach(source, out, samples, 2, [](const uint8_t* p) {
            int16_t v;
            std::memcpy(&v, p, 2);
            return float(v) * (1.0f / 32768.0f);
        });
        break;
    case 24:
        convertEach(source, out, samples, 3, [](const uint8_t* p) {
            const int32_t v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
            return float(v) * (1.0f / 8388608.0f);
        });
        break;
    default:
        convertEach(source, out, samples, 4, [](const uint8_t* p) {
            int32_t v;
            std::memcpy(&v, p, 4);
            return float(double(v) * (1.0 / 2147483648.0));
        });
        break;
    }
}

void mixScaled(const float* in, uint32_t sourceChannels, float* bus, uint32_t busChannels, uint32_t frames,
               const float* gains)
{
    if (sourceChannels == 2 && busChannels == 2 && isDiagonal(gains, 2)) {
        const float left = gains[0], right = gains[3];
        for (uint32_t i = 0; i < frames * 2; i += 2) {
            bus[i] += in[i] * left;
            bus[i + 1] += in[i + 1] * right;
        }
        return;
    }
    if (sourceChannels == 1 && busChannels == 2) {
        const float left = gains[0], right = gains[1];
        for (uint32_t i = 0; i < frames; ++i) {
            bus[2 * i] += in[i] * left;
            bus[2 * i + 1] += in[i] * right;
        }
        return;
    }
    if (sourceChannels == busChannels && isDiagonal(gains, busChannels)) {
        for (uint32_t i = 0; i < frames; ++i)
            for (uint32_t c = 0; c < busChannels; ++c)
                bus[i * busChannels + c] += in[i * sourceChannels + c] * gains[c * busChannels + c];
        return;
    }
    for (uint32_t i = 0; i < frames; ++i) {
        const float* frame = in + size_t(i) * sourceChannels;
        float* target = bus + size_t(i) * busChannels;
        for (uint32_t d = 0; d < busChannels; ++d) {
            const float* row = gains + size_t(d) * sourceChannels;
            float sum = 0.0f;
            for (uint32_t s = 0; s < sourceChannels; ++s) sum += frame[s] * row[s];
            target[d] += sum;
        }
    }
}

void mixRamped(const float* in, uint32_t sourceChannels, float* bus, uint32_t busChannels, uint32_t frames,
               const float* from, const float* to, uint32_t rampFrames)
{
    if (rampFrames > frames) rampFrames = frames;
    for (uint32_t i = 0; i < rampFrames; ++i) {
        const float t = float(i + 1) / float(rampFrames);
        const float* frame = in + size_t(i) * sourceChannels;
        float* target = bus + size_t(i) * busChannels;
        for (uint32_t d = 0; d < busChannels; ++d) {
            float sum = 0.0f;
            for (uint32_t s = 0; s < sourceChannels; ++s) {
                const uint32_t g = d * sourceChannels + s;
                sum += frame[s] * (from[g] + (to[g] - from[g]) * t);
            }
            target[d] += sum;
        }
    }
    if (rampFrames < frames)
        mixScaled(in + size_t(rampFrames) * sourceChannels, sourceChannels, bus + size_t(rampFrames) * busChannels,
                  busChannels, frames - rampFrames, to);
}

void clipToOutput(const float* bus, float* out, size_t samples)
{
    for (size_t i = 0; i < samples; ++i) {
        const float v = bus[i];
        // Written so that a NaN fails both tests and becomes silence.
        out[i] = v > 1.0f ? 1.0f : v < -1.0f ? -1.0f : (v == v ? v : 0.0f);
    }
}

} // namespace Nerova::Sys::MixKernels
