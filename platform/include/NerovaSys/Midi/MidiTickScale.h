#pragma once

#include <cstdint>

namespace Nerova::Sys {

// Turns the ticks of a Standard MIDI File into music time (768 ticks per
// quarter note) by the header's time division.
//
// A division with the top bit set counts SMPTE frames per second and ticks
// per frame: time is absolute there, and it is laid out at the default tempo
// (a quarter every half second) so that tempo events, which such files cannot
// mean, change nothing. A division of 0, an SMPTE rate other than 24, 25, 29
// (drop-frame) or 30, or 0 ticks per frame gives no time at all: such a file
// cannot be played.
class MidiTickScale {
public:
    // False, keeping the scale as it was, when the division gives no time.
    bool set(uint16_t division);
    static bool isTimeable(uint16_t division) { return MidiTickScale().set(division); }

    uint64_t toMusicTime(uint64_t ticks) const
    {
        return uint64_t((unsigned __int128)ticks * m_numerator / m_denominator);
    }
    bool isSmpte() const { return m_smpte; }

private:
    uint64_t m_numerator = 1;
    uint64_t m_denominator = 1;
    bool m_smpte = false;
};

} // namespace Nerova::Sys
