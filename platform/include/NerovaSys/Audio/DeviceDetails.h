#pragma once

#include <cstdint>
#include <string>

namespace Nerova::Sys {

// What the engine's output plays: the mastering voice mixes in this format.
// Text is UTF-8.
struct DeviceDetails {
    std::string deviceId;
    std::string displayName;
    int32_t role = 0; // 0: the default device
    uint16_t formatTag = 3; // 3: IEEE float samples
    uint16_t channels = 2;
    uint32_t sampleRate = 48000;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 32;
    uint16_t extraSize = 0;
    uint32_t channelMask = 0; // speaker bits, see speakerMaskFor

    // The usual speaker layout for a channel count: 1 front centre; 2 front
    // left and right; 4 quad; 6 5.1; 8 7.1. Other counts take the first
    // speakers of the 7.1 order.
    static uint32_t speakerMaskFor(uint32_t channels);
};

// Speaker bits of the channel mask, in channel order.
namespace Speaker {
inline constexpr uint32_t FrontLeft = 0x1;
inline constexpr uint32_t FrontRight = 0x2;
inline constexpr uint32_t FrontCenter = 0x4;
inline constexpr uint32_t LowFrequency = 0x8;
inline constexpr uint32_t BackLeft = 0x10;
inline constexpr uint32_t BackRight = 0x20;
inline constexpr uint32_t FrontLeftOfCenter = 0x40;
inline constexpr uint32_t FrontRightOfCenter = 0x80;
inline constexpr uint32_t BackCenter = 0x100;
inline constexpr uint32_t SideLeft = 0x200;
inline constexpr uint32_t SideRight = 0x400;
} // namespace Speaker

} // namespace Nerova::Sys
