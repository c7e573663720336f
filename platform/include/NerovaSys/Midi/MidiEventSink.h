#pragma once

#include <cstdint>

namespace Nerova::Sys {

// Where a sequencer sends what it plays: the synthesizer, or a recorder in
// tests.
class MidiEventSink {
public:
    virtual ~MidiEventSink();

    // A channel voice or mode message; data2 is 0 for two-byte messages.
    virtual void channelMessage(uint8_t status, uint8_t data1, uint8_t data2) = 0;
    // A complete system exclusive message, F0 to F7 included.
    virtual void systemExclusive(const uint8_t* data, uint32_t length) = 0;
    // A fresh start: every sound off at once (release tails and effects
    // included) and every channel in its power-on state.
    virtual void resetAll() = 0;
    // The seam of a loop, or the end of a piece: sustain and sostenuto off,
    // every sounding note released (tails ring out), and with
    // `resetControllers` the channels' controllers back to their defaults, so
    // that nothing set in one pass hangs over into the next.
    virtual void releaseAll(bool resetControllers) = 0;
};

} // namespace Nerova::Sys
