/*
 * Turns a file's division word into an exact fraction of music ticks per file tick, for either
 * quarter-note or SMPTE timing. A rejected division returns false before any member is written, so
 * the previous scale stays.
 */
#include <NerovaSys/Midi/MidiTickScale.h>

#include <NerovaSys/Midi/MidiFile.h>

namespace Nerova::Sys {

bool MidiTickScale::set(uint16_t division)
{
    if (division & 0x8000) {
        // The high byte holds the frame rate negated: 0xE728 gives -25, so 25 frames of 40 ticks,
        // 1000 ticks a second.
        const int framesPerSecond = -int(int8_t(division >> 8));
        const uint64_t ticksPerFrame = division & 0xFF;
        if (ticksPerFrame == 0) return false;
        // ticks per quarter = ticks per second / 2; 29 is the 30 * 1000 / 1001 drop-frame rate
        switch (framesPerSecond) {
        case 24:
        case 25:
        case 30:
            m_numerator = uint64_t(MusicTicksPerQuarter) * 2;
            m_denominator = uint64_t(framesPerSecond) * ticksPerFrame;
            break;
        case 29:
            // The rate's divisor 1001 moves up here, keeping the ratio in whole numbers.
            m_numerator = uint64_t(MusicTicksPerQuarter) * 2 * 1001;
            m_denominator = 30000 * ticksPerFrame;
            break;
        default:
            return false;
        }
        m_smpte = true;
        return true;
    }
    // Zero would become the denominator.
    if (division == 0) return false;
    m_numerator = MusicTicksPerQuarter;
    m_denominator = division;
    m_smpte = false;
    return true;
}

} // namespace Nerova::Sys
