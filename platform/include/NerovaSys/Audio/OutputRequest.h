#pragma once

#include <cstdint>

namespace Nerova::Sys {

enum class OutputKind : uint8_t {
    Automatic, // the sound device, or the null output when none opens
    Device, // the sound device only (the null output stands in if it is lost)
    Null, // consumes the mix at real-time pace, plays nothing
    Offline, // renders only when asked (VoiceEngine::renderOffline)
};

// Which output a voice engine opens, and the rate and channel count the mix
// runs at. Every output plays them; the device converts them to its own.
struct OutputRequest {
    OutputKind kind = OutputKind::Automatic;
    uint32_t sampleRate = 48000;
    uint32_t channels = 2;
};

} // namespace Nerova::Sys
