/*
 * Builds the bytes of a Standard MIDI File in memory, with one data buffer per track. The event
 * calls all end in raw(), which puts the delta time in front of the message and appends both to
 * the chosen track. A track has to be added before an event can name it. bytes() lays the header
 * and the track chunks out from the stored state without changing it, so it can be called again
 * after more events or other settings.
 */
#include "MidiFileWriter.h"

#include <stdexcept>

namespace Nerova::Fixtures {

namespace {

// Writes the low `bytes` bytes of the value, highest first, and drops the bits above them: 500000
// in 3 bytes gives 07 A1 20.
void putBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

} // namespace

MidiFileWriter::MidiFileWriter(uint16_t division, uint16_t format) :
    m_division(division), m_format(format) { }

size_t MidiFileWriter::addTrack()
{
    m_tracks.emplace_back();
    return m_tracks.size() - 1;
}

// The reference points into m_tracks, so it must not be kept across addTrack(), which may move the
// tracks.
MidiFileWriter::Track& MidiFileWriter::at(size_t track)
{
    if (track >= m_tracks.size()) {
        throw std::out_of_range("no such MIDI track");
    }
    return m_tracks[track];
}

MidiFileWriter& MidiFileWriter::event(size_t track, uint32_t delta, std::initializer_list<uint8_t> bytes)
{
    return raw(track, delta, std::vector<uint8_t>(bytes));
}

MidiFileWriter& MidiFileWriter::raw(size_t track, uint32_t delta, const std::vector<uint8_t>& bytes)
{
    // A bad index throws here, before a byte is appended.
    Track& t = at(track);
    appendVariableLength(t.data, delta);
    t.data.insert(t.data.end(), bytes.begin(), bytes.end());
    return *this;
}

MidiFileWriter& MidiFileWriter::noteOn(
    size_t track, uint32_t delta, uint8_t channel, uint8_t key, uint8_t velocity)
{
    // The mask keeps the channel out of the status nibble, so channel 17 becomes 1. Key and
    // velocity go in unmasked.
    return event(track, delta, {static_cast<uint8_t>(0x90 | (channel & 0x0F)), key, velocity});
}

MidiFileWriter& MidiFileWriter::noteOff(
    size_t track, uint32_t delta, uint8_t channel, uint8_t key, uint8_t velocity)
{
    return event(track, delta, {static_cast<uint8_t>(0x80 | (channel & 0x0F)), key, velocity});
}

MidiFileWriter& MidiFileWriter::controlChange(
    size_t track, uint32_t delta, uint8_t channel, uint8_t controller, uint8_t value)
{
    return event(track, delta, {static_cast<uint8_t>(0xB0 | (channel & 0x0F)), controller, value});
}

MidiFileWriter& MidiFileWriter::programChange(size_t track, uint32_t delta, uint8_t channel, uint8_t program)
{
    return event(track, delta, {static_cast<uint8_t>(0xC0 | (channel & 0x0F)), program});
}

MidiFileWriter& MidiFileWriter::pitchBend(size_t track, uint32_t delta, uint8_t channel, uint16_t value)
{
    // The 14-bit value goes low 7 bits first: the centre, 8192, gives 00 40.
    return event(track, delta,
        {static_cast<uint8_t>(0xE0 | (channel & 0x0F)), static_cast<uint8_t>(value & 0x7F),
            static_cast<uint8_t>((value >> 7) & 0x7F)});
}

MidiFileWriter& MidiFileWriter::tempo(size_t track, uint32_t delta, uint32_t microsecondsPerQuarter)
{
    std::vector<uint8_t> data;
    putBigEndian(data, microsecondsPerQuarter, 3);
    return meta(track, delta, 0x51, data);
}

MidiFileWriter& MidiFileWriter::sysex(size_t track, uint32_t delta, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> bytes = {0xF0};
    appendVariableLength(bytes, static_cast<uint32_t>(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return raw(track, delta, bytes);
}

MidiFileWriter& MidiFileWriter::meta(
    size_t track, uint32_t delta, uint8_t type, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> bytes = {0xFF, type};
    appendVariableLength(bytes, static_cast<uint32_t>(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    raw(track, delta, bytes);
    // The flag follows the type given here. raw() does not parse its bytes, so an end of track
    // written through it leaves the flag unset.
    if (type == 0x2F) {
        at(track).ended = true;
    }
    return *this;
}

MidiFileWriter& MidiFileWriter::loopPoint(size_t track, uint32_t delta, uint8_t channel)
{
    return controlChange(track, delta, channel, 111, 0);
}

MidiFileWriter& MidiFileWriter::endOfTrack(size_t track, uint32_t delta)
{
    return meta(track, delta, 0x2F, {});
}

std::vector<uint8_t> MidiFileWriter::bytes() const
{
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd'};
    putBigEndian(out, m_headerLength, 4);
    putBigEndian(out, m_format, 2);
    putBigEndian(out, static_cast<uint32_t>(m_tracks.size()), 2);
    putBigEndian(out, m_division, 2);
    // A length of 10 adds four zeros; one below 6 changes the field alone.
    if (m_headerLength > 6) {
        out.insert(out.end(), m_headerLength - 6, 0);
    }
    for (const Track& t : m_tracks) {
        // The end-of-track event goes into a copy, so the stored track stays as it was.
        std::vector<uint8_t> data = t.data;
        if (m_addEndOfTrack && !t.ended) {
            data.insert(data.end(), {0x00, 0xFF, 0x2F, 0x00});
        }
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        // A declared length replaces the field alone; the data still follows in full.
        putBigEndian(out, t.declaredLength.value_or(static_cast<uint32_t>(data.size())), 4);
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

void MidiFileWriter::appendVariableLength(std::vector<uint8_t>& out, uint32_t value)
{
    // 32 bits need at most five groups of 7. They are collected lowest first and written in
    // reverse: 480 gives groups 60, 03 and so bytes 83 60. Zero still gives one byte.
    uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (n > 1) {
        out.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
    }
    out.push_back(groups[0]);
}

std::vector<uint8_t> midiOfProgramChanges(size_t count)
{
    MidiFileWriter midi(480);
    // raw() supplies the delta of this first event; the later pairs are a delta of 0 and a
    // program. A count of 0 gives the same file as 1.
    std::vector<uint8_t> events{0xC0, 0};
    events.reserve(count * 2);
    for (size_t i = 1; i < count; ++i) {
        events.push_back(0);
        events.push_back(static_cast<uint8_t>(i % 128));
    }
    midi.raw(midi.addTrack(), 0, events);
    return midi.bytes();
}

} // namespace Nerova::Fixtures
