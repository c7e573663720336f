#pragma once

#include <cstddef>
#include <cstdint>

namespace Nerova::Sys {

// One event of a track chunk, as far as the walker could read it.
struct MidiTrackEvent {
    uint8_t status = 0;
    // Meta events only: the type byte, once read.
    bool hasMetaType = false;
    uint8_t metaType = 0;
    // System-exclusive and meta events: the length they declare, once read.
    bool hasLength = false;
    uint32_t length = 0;
    // The event's data bytes: the one or two data bytes of a channel message,
    // the declared bytes of a system-exclusive or meta event, nothing for the
    // other system messages. Points into the track.
    const uint8_t* data = nullptr;
};

// Walks the events of one track chunk's bytes. Every read stays inside the
// track: what the track does not hold is missing, whatever follows it in the
// file. A data byte where a status byte must be repeats the status of the
// last channel message (running status; meta and system events in between
// leave it alone, as writers expect). The walk is shared by everything that
// reads Standard MIDI Files; each reader decides itself what a cut-short
// track or a damaged event means.
class MidiTrackWalker {
public:
    // What a fourth byte of a variable-length number that still announces
    // more means.
    enum class LongNumber {
        Refused, // the number is cut short
        EndsAtFourthByte, // the number ends there all the same
    };

    struct Rules {
        LongNumber longNumber;
    };

    enum class Step {
        Event, // one whole event
        End, // the end-of-track event has been read, or the track's bytes are used up
        CutShort, // the track ends inside an event (a delta time, a status, a length or data)
        NoStatus, // a data byte where a status byte must be, with no status to repeat
    };

    MidiTrackWalker(const uint8_t* data, size_t size, Rules rules) :
        m_next(data), m_end(data + size), m_rules(rules)
    { }

    // Reads the next event into `event`. After CutShort the event holds what
    // was read of it; the walk is over after anything but Event.
    Step next(MidiTrackEvent& event);

    // The time of the last event whose delta time was read whole, in the
    // file's ticks.
    uint64_t tick() const { return m_tick; }

private:
    // A variable-length number: 7 bits per byte, most significant first,
    // ending after a byte with the top bit clear (or as the rules say after
    // the fourth). False when it is cut short.
    bool readVariableLength(uint32_t& value);

    Step finish(Step step)
    {
        m_done = true;
        return step;
    }

    const uint8_t* m_next;
    const uint8_t* m_end;
    Rules m_rules;
    uint64_t m_tick = 0;
    uint8_t m_previousStatus = 0;
    bool m_done = false;
};

} // namespace Nerova::Sys
