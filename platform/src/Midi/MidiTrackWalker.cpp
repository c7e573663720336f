#include <NerovaSys/Midi/MidiTrackWalker.h>

namespace Nerova::Sys {

namespace {

constexpr uint8_t SystemExclusive = 0xF0;
constexpr uint8_t SystemExclusiveEscape = 0xF7;
constexpr uint8_t Meta = 0xFF;
constexpr uint8_t EndOfTrack = 0x2F;

} // namespace

bool MidiTrackWalker::readVariableLength(uint32_t& value)
{
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (m_next >= m_end) return false;
        const uint8_t byte = *m_next++;
        value = value << 7 | (byte & 0x7F);
        if (!(byte & 0x80)) return true;
    }
    return m_rules.longNumber == LongNumber::EndsAtFourthByte;
}

MidiTrackWalker::Step MidiTrackWalker::next(MidiTrackEvent& event)
{
    event = MidiTrackEvent();
    if (m_done || m_next >= m_end) return finish(Step::End);

    uint32_t delta = 0;
    if (!readVariableLength(delta)) return finish(Step::CutShort);
    m_tick += delta;
    if (m_next >= m_end) return finish(Step::CutShort);

    uint8_t status = *m_next;
    if (status < 0x80) {
        // Running status: the byte is the first data byte of another event
        // of the last channel message's kind. Meta and system events leave
        // it alone, as writers expect.
        if (m_previousStatus == 0) return finish(Step::NoStatus);
        status = m_previousStatus;
    } else {
        ++m_next;
    }
    event.status = status;
    if (status < 0xF0) m_previousStatus = status;

    if (status < 0xF0) {
        // Program change and channel pressure take one data byte, the others two.
        const size_t dataBytes = (status & 0xE0) == 0xC0 ? 1 : 2;
        if (size_t(m_end - m_next) < dataBytes) return finish(Step::CutShort);
        event.data = m_next;
        m_next += dataBytes;
        return Step::Event;
    }
    if (status == Meta) {
        if (m_next >= m_end) return finish(Step::CutShort);
        event.metaType = *m_next++;
        event.hasMetaType = true;
    } else if (status != SystemExclusive && status != SystemExclusiveEscape) {
        // The other system messages have no place in a file and carry no data.
        return Step::Event;
    }
    // System-exclusive messages (whole ones and F7 packets) and meta events
    // carry their length as a variable-length number, so long ones are
    // skipped whole.
    if (!readVariableLength(event.length)) return finish(Step::CutShort);
    event.hasLength = true;
    if (uint64_t(m_end - m_next) < event.length) return finish(Step::CutShort);
    event.data = m_next;
    m_next += event.length;
    if (status == Meta && event.metaType == EndOfTrack) m_done = true;
    return Step::Event;
}

} // namespace Nerova::Sys
