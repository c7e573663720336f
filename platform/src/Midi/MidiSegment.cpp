/*
 * Parses MIDI data into a segment and keeps its loop and start points, checking them against the
 * piece's length before storing them.
 */
#include <NerovaSys/Midi/MidiSegment.h>

#include <new>

namespace Nerova::Sys {

MidiResult MidiSegment::load(const uint8_t* data, size_t size, std::unique_ptr<MidiSegment>& segment)
{
    // Cleared first, so a failed load leaves the caller with null, not the earlier segment.
    segment.reset();
    try {
        auto file = std::make_shared<MidiFile>();
        const MidiResult result = MidiFile::parse(data, size, *file);
        if (audioFailed(result)) return result;
        segment.reset(new MidiSegment(std::move(file)));
    } catch (const std::bad_alloc&) {
        return MidiStatus::OutOfMemory;
    }
    return MidiStatus::Ok;
}

MidiResult MidiSegment::setLoopPoints(uint64_t start, uint64_t end)
{
    const uint64_t length = getLength();
    // An end of 0 means the end of the piece. With length 3072, (768, 0) and (768, 3072) pass,
    // while (768, 768) and (3072, 0) fail.
    if (end == 0 ? (start != 0 && start >= length) : (start >= end || end > length))
        return MidiStatus::OutOfRange;
    m_settings.loopStart = start;
    m_settings.loopEnd = end;
    return MidiStatus::Ok;
}

void MidiSegment::getLoopPoints(uint64_t& start, uint64_t& end) const
{
    start = m_settings.loopStart;
    end = m_settings.loopEnd;
}

MidiResult MidiSegment::setStartPoint(uint64_t musicTime)
{
    // Zero passes even for an empty piece.
    if (musicTime != 0 && musicTime >= getLength()) return MidiStatus::OutOfRange;
    m_settings.startPoint = musicTime;
    return MidiStatus::Ok;
}

} // namespace Nerova::Sys
