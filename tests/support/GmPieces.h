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

// A wet piano under the sustain pedal: two notes struck at once and
// released at once for the pedal to hold, a third struck later and held by
// its key; one bar at 120 beats per minute.
inline std::vector<uint8_t> pedalledPiano()
{
    SmfWriter writer(480);
    writer.track()
        .program(0, 0)
        .control(0, 91, 90)
        .control(0, 64, 127)
        .note(0, 60, 110, 100)
        .note(0, 64, 100, 100)
        .at(700)
        .note(0, 67, 100, 300)
        .at(1920)
        .endOfTrack();
    return writer.bytes();
}

} // namespace Nerova::Test

namespace Nerova::Test {

// Files at the limits of the format, built byte by byte.
namespace DegenerateMidi {

inline void putBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

// One long track of `longTrackNotes` short notes (a note every 20 ticks),
// then `shortTracks` tracks of one note-on each, at times spread over the
// long track's so that many fall together. A short track's index is in its
// note: key = index % 128, velocity = 1 + index / 128 (for up to 16,256
// tracks; beyond, the velocity wraps).
inline std::vector<uint8_t> manyTracks(uint32_t shortTracks, uint32_t longTrackNotes)
{
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    putBigEndian(file, std::min<uint32_t>(shortTracks + 1, 0xFFFF), 2);
    putBigEndian(file, 480, 2);
    std::vector<uint8_t> track;
    for (uint32_t i = 0; i < longTrackNotes; ++i)
        track.insert(track.end(), {0, 0x90, 60, 100, 20, 0x80, 60, 0});
    track.insert(track.end(), {0, 0xFF, 0x2F, 0});
    auto addTrack = [&](const std::vector<uint8_t>& data) {
        file.insert(file.end(), {'M', 'T', 'r', 'k'});
        putBigEndian(file, uint32_t(data.size()), 4);
        file.insert(file.end(), data.begin(), data.end());
    };
    addTrack(track);
    const uint32_t span = std::max<uint32_t>(longTrackNotes * 20, 1);
    for (uint32_t i = 0; i < shortTracks; ++i) {
        track.clear();
        Fixtures::MidiFileWriter::appendVariableLength(track, (i * 37) % span);
        track.insert(track.end(), {0x91, uint8_t(i % 128), uint8_t(1 + (i / 128) % 127), 0, 0xFF, 0x2F, 0});
        addTrack(track);
    }
    return file;
}

// A piece `ticks` long at a tempo of `microsecondsPerQuarter`: a note
// sounding from the start for the first tick, the end `ticks` after the
// start. At one microsecond per quarter a loop of it lasts a tiny fraction of
// a frame.
inline std::vector<uint8_t> shortPiece(
    uint32_t microsecondsPerQuarter, uint32_t ticks, uint16_t division = 96)
{
    SmfWriter writer(division, 0);
    writer.track().tempo(microsecondsPerQuarter).note(0, 60, 100, 1).at(ticks).endOfTrack();
    return writer.bytes();
}

} // namespace DegenerateMidi
} // namespace Nerova::Test
