#pragma once

#include <cstdint>

namespace Nerova::Sys {

enum class SampleKind : uint8_t {
    Integer, // 8-bit unsigned, 16/24/32-bit signed little-endian
    Float, // 32-bit IEEE float
};

// The format of the PCM a source voice plays: frames of `channels`
// interleaved samples.
struct PcmFormat {
    SampleKind kind = SampleKind::Integer;
    uint16_t channels = 2;
    uint16_t bitsPerSample = 16;
    uint32_t sampleRate = 44100;

    uint32_t bytesPerSample() const { return bitsPerSample / 8u; }
    uint32_t bytesPerFrame() const { return bytesPerSample() * channels; }

    // Formats the mixer can play: integer 8/16/24/32, float 32, 1 to
    // MaxChannels channels, MinRate to MaxRate frames per second.
    bool isPlayable() const;

    static constexpr uint32_t MaxChannels = 8;
    static constexpr uint32_t MinRate = 1000;
    static constexpr uint32_t MaxRate = 200000;
};

} // namespace Nerova::Sys
