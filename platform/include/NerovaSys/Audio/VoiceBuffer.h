#pragma once

#include <cstdint>

namespace Nerova::Sys {

// Loop count that repeats the loop region until the buffer is flushed.
inline constexpr uint32_t VoiceLoopInfinite = 255;

// One block of PCM submitted to a source voice. The voice reads the caller's
// memory in place, so it must stay valid until the voice has finished the
// buffer (buffersQueued dropped below it), was flushed or was destroyed.
//
// Regions are in frames. The play region is [playBegin, playBegin +
// playLength), a length of 0 meaning to the end of the data. With a loop
// count above 0 the loop region [loopBegin, loopBegin + loopLength) (length 0:
// to the end of the play region) lies inside the play region; playback runs
// to the loop end, jumps back to the loop begin `loopCount` times (forever for
// VoiceLoopInfinite) and then plays on to the end of the play region.
struct VoiceBuffer {
    const void* audioData = nullptr;
    uint32_t audioBytes = 0; // a trailing partial frame is ignored
    uint32_t playBegin = 0;
    uint32_t playLength = 0;
    uint32_t loopBegin = 0;
    uint32_t loopLength = 0;
    uint32_t loopCount = 0;
    // Marks the last buffer of a stream: once it is consumed the voice does
    // not expect more data (its resampler tail plays out as silence).
    bool endOfStream = false;
};

struct VoiceState {
    // Buffers submitted and not yet fully read by the mixer, the one playing
    // included. A buffer no longer counted may be reused by its owner.
    uint32_t buffersQueued = 0;
    // Source frames played since the voice was created, loops included; it
    // keeps counting across stop and start.
    uint64_t samplesPlayed = 0;
};

} // namespace Nerova::Sys
