// The vocabulary shared by the whole audio engine: format kinds, playing
// modes and states, fade behaviours and the PCM format record.
#pragma once

#include <cstdint>

namespace Nerova {

/// What format detection found, and what a decoder decodes.
enum class AudioFormatKind : int {
    Unrecognized = 0,
    Wave = 1,
    Mp3 = 2,
    Ogg = 3,
    Midi = 4,
};

/// The playing mode a sound asks for; a chosen player type is never Auto.
enum class SoundPlayingMode : int {
    Auto = 0,
    OnMemory = 1,
    Streaming = 2,
    Midi = 3,
};

enum class PlayingState : int {
    Stopped = 0,
    Playing = 1,
    Paused = 2,
};

/// What a fade does when it reaches its target volume.
enum class SoundFadeBehavior : int {
    Continue = 0,
    Stop = 1,
    StopReset = 2,
    Pause = 3,
    PauseReset = 4,
};

/// The PCM format of decoded data, field for field as wave files store it.
struct WaveFormat {
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSec = 0;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint16_t extraSize = 0;
};

/// Format tags a decoder can produce.
constexpr std::uint16_t WaveFormatPcm = 1;
constexpr std::uint16_t WaveFormatIeeeFloat = 3;

} // namespace Nerova
