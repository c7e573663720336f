#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

namespace Nerova::Fixtures {

/// Builds a Standard MIDI File in memory. Events are appended to a track with
/// the delta time in ticks since the track's previous event; bytes() closes every
/// track with an end-of-track event unless the track already has one (or
/// setEndOfTrack(false) asks for none). Damaged files: raw events, a missing
/// end of track, other header and track length fields.
///
///     MidiFileWriter midi(480);
///     auto t = midi.addTrack();
///     midi.tempo(t, 0, 500000).noteOn(t, 0, 0, 60, 100).noteOff(t, 480, 0, 60);
///     auto file = midi.bytes();
class MidiFileWriter {
public:
    explicit MidiFileWriter(uint16_t division = 480, uint16_t format = 1);

    /// Adds an empty track and returns its index.
    size_t addTrack();

    MidiFileWriter& noteOn(size_t track, uint32_t delta, uint8_t channel, uint8_t key, uint8_t velocity);
    MidiFileWriter& noteOff(size_t track, uint32_t delta, uint8_t channel, uint8_t key, uint8_t velocity = 0);
    MidiFileWriter& controlChange(
        size_t track, uint32_t delta, uint8_t channel, uint8_t controller, uint8_t value);
    MidiFileWriter& programChange(size_t track, uint32_t delta, uint8_t channel, uint8_t program);
    MidiFileWriter& pitchBend(size_t track, uint32_t delta, uint8_t channel, uint16_t value);
    /// Meta 0x51: microseconds per quarter note.
    MidiFileWriter& tempo(size_t track, uint32_t delta, uint32_t microsecondsPerQuarter);
    /// A system-exclusive message: F0, the length as a variable-length number,
    /// then `data` (which should end with F7).
    MidiFileWriter& sysex(size_t track, uint32_t delta, const std::vector<uint8_t>& data);
    /// A meta event: FF, type, the length as a variable-length number, data.
    MidiFileWriter& meta(size_t track, uint32_t delta, uint8_t type, const std::vector<uint8_t>& data);
    /// Control change 111, the loop point some players honour.
    MidiFileWriter& loopPoint(size_t track, uint32_t delta, uint8_t channel = 0);
    /// Meta 0x2F. Added by bytes() when missing.
    MidiFileWriter& endOfTrack(size_t track, uint32_t delta = 0);
    /// The delta time and then these bytes as they are (running status, damaged events).
    MidiFileWriter& raw(size_t track, uint32_t delta, const std::vector<uint8_t>& bytes);

    /// Whether bytes() adds a missing end-of-track event (default true).
    void setEndOfTrack(bool add) { m_addEndOfTrack = add; }
    /// A header length other than 6; the header is padded with zeros up to it.
    void setHeaderLength(uint32_t length) { m_headerLength = length; }
    /// A track length field other than the track's real length (damaged files).
    void setDeclaredTrackLength(size_t track, uint32_t length) { at(track).declaredLength = length; }

    /// The whole file: "MThd" with length 6, format, track count, division, then
    /// one "MTrk" chunk per track.
    std::vector<uint8_t> bytes() const;

    /// Appends `value` as a variable-length number (7 bits per byte, most
    /// significant first, the top bit set on all but the last byte).
    static void appendVariableLength(std::vector<uint8_t>& out, uint32_t value);

private:
    struct Track {
        std::vector<uint8_t> data;
        bool ended = false;
        std::optional<uint32_t> declaredLength;
    };

    MidiFileWriter& event(size_t track, uint32_t delta, std::initializer_list<uint8_t> bytes);
    Track& at(size_t track);

    uint16_t m_division;
    uint16_t m_format;
    bool m_addEndOfTrack = true;
    uint32_t m_headerLength = 6;
    std::vector<Track> m_tracks;
};

/// A file of one track of `count` program changes at one tick, running
/// status after the first (two bytes each), and its end of track: a file of
/// count + 1 events.
std::vector<uint8_t> midiOfProgramChanges(size_t count);

} // namespace Nerova::Fixtures
