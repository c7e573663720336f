#pragma once
// General MIDI pieces built for tests and benchmarks.

#include "support/SmfWriter.h"

namespace Nerova::Test {

// Eight bars at 120 beats per minute: piano chords, a string pad, a bass
// line and a drum kit, all at moderately loud velocities, the way a typical
// game's background music is arranged.
inline std::vector<uint8_t> moderatelyLoudPiece(int bars = 8)
{
    SmfWriter writer(480);
    writer.track().tempo(500000);
    SmfTrack& t = writer.track();
    t.program(0, 0).program(1, 48).program(2, 33);
    for (uint8_t channel : {0, 1, 2, 9}) t.control(channel, 7, 100);
    const uint8_t roots[] = {60, 65, 67, 60, 57, 62, 67, 60};
    for (int bar = 0; bar < bars; ++bar) {
        const uint32_t start = uint32_t(bar) * 1920;
        const uint8_t root = roots[bar % 8];
        for (uint32_t beat = 0; beat < 4; ++beat) {
            const uint32_t at = start + beat * 480;
            t.at(at).note(0, root, 96, 400).note(0, root + 4, 90, 400).note(0, root + 7, 90, 400);
            t.at(at).note(2, root - 24, 100, 440);
            t.at(at).note(9, beat % 2 ? 38 : 36, 110, 100).note(9, 42, 80, 100);
            t.at(at + 240).note(9, 42, 70, 100);
        }
        t.at(start).note(1, root + 12, 80, 1900).note(1, root + 16, 80, 1900);
    }
    t.at(uint32_t(bars) * 1920).endOfTrack();
    return writer.bytes();
}

// Short percussive hits (a wood block on the drum channel) at the given file
// ticks, 480 to the quarter at 120 beats per minute, the piece ending at
// `endTick`.
inline std::vector<uint8_t> woodBlockHits(std::initializer_list<uint32_t> ticks, uint32_t endTick)
{
    SmfWriter writer(480);
    SmfTrack& t = writer.track();
    t.control(9, 91, 0).control(9, 93, 0);
    for (uint32_t tick : ticks) t.at(tick).note(9, 76, 120, 60);
    t.at(endTick).endOfTrack();
    return writer.bytes();
}

} // namespace Nerova::Test
