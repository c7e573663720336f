#pragma once

#include <NerovaSys/Midi/MidiResult.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Nerova::Sys {

// Music time: every position, length and loop point of the MIDI layer counts
// 768 ticks per quarter note, whatever the file's own division.
inline constexpr uint32_t MusicTicksPerQuarter = 768;
// The tempo until a file sets one: 120 beats per minute.
inline constexpr uint32_t DefaultMicrosecondsPerQuarter = 500000;

struct MidiEvent {
    enum class Kind : uint8_t {
        Channel, // status, data1, data2 (data2 unused by two-byte messages)
        SysEx, // bytes [dataOffset, dataOffset + dataLength) of MidiFile::sysExData(), F0 .. F7
        Tempo, // microsecondsPerQuarter
    };

    uint64_t time = 0; // music time
    Kind kind = Kind::Channel;
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    uint32_t value = 0; // Tempo: microseconds per quarter; SysEx: data offset
    uint32_t dataLength = 0;
};

// A Standard MIDI File (format 0, 1 or 2) read from memory into one list of
// events in music time, the tracks merged in time order (at equal times,
// earlier tracks first, each track in its own order).
//
// Damaged data never crashes or hangs the reader: every loop is bounded by
// the bytes that are there. A track that runs past the end of the data, or
// past its own declared length, is read as far as it goes; what cannot be a
// MIDI file at all (no header, a time division of 0, an unknown SMPTE rate, a
// data byte with no status to run on) is refused, and so is a file of more
// than MaxEvents events.
class MidiFile {
public:
    // The most events a file may hold, all its tracks together: some ten
    // times the busiest pieces. Each costs the loaded file some 36 bytes (its
    // record and the merge) and loading it time on the host's thread, so a
    // few megabytes of two-byte events could otherwise take hundreds of
    // megabytes; a file of more is refused.
    static constexpr size_t MaxEvents = size_t{1} << 20;

    static MidiResult parse(const uint8_t* data, size_t size, MidiFile& file);

    const std::vector<MidiEvent>& events() const { return m_events; }
    const std::vector<uint8_t>& sysExData() const { return m_sysEx; }
    // The end of the longest track (its end-of-track event, or its last event
    // when it has none), in music time.
    uint64_t length() const { return m_length; }
    uint16_t format() const { return m_format; }
    uint16_t trackCount() const { return m_trackCount; }
    uint16_t division() const { return m_division; }

private:
    class TrackReader;

    std::vector<MidiEvent> m_events;
    std::vector<uint8_t> m_sysEx;
    uint64_t m_length = 0;
    uint16_t m_format = 0;
    uint16_t m_trackCount = 0;
    uint16_t m_division = 0;
};

} // namespace Nerova::Sys
