#pragma once

#include <cstdint>

namespace Nerova::Sys {

enum class OutputKind : uint8_t {
    Automatic, // the sound device, or the null output when none opens
    Device,    // the sound device only
    Null,      // consumes the mix at real-time pace, plays nothing
    Offline,   // renders only when asked (VoiceEngine::renderOffline)
};

// Which output a voice engine opens. The device takes its own rate and
// channel count; the null and offline outputs take the ones given here.
struct OutputRequest {
    OutputKind kind = OutputKind::Automatic;
    uint32_t sampleRate = 48000;
    uint32_t channels = 2;
};

} // namespace Nerova::Sys
