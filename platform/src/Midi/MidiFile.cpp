#include <NerovaSys/Midi/MidiFile.h>
#include <NerovaSys/Midi/MidiChunkWalker.h>
#include <NerovaSys/Midi/MidiTickScale.h>
#include <NerovaSys/Midi/MidiTrackWalker.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace Nerova::Sys {

// Reads one track chunk's bytes into the file's events. A track cut short
// ends where its data ends.
class MidiFile::TrackReader {
public:
    TrackReader(const uint8_t* data, size_t size, const MidiTickScale& scale, MidiFile& file) :
        m_walker(data, size, {MidiTrackWalker::LongNumber::Refused}), m_scale(scale), m_file(file)
    { }

    // Appends the track's events, counting them into `events` (the whole
    // file's); answers InvalidFile for data that cannot be read as MIDI at
    // all, or past MaxEvents.
    MidiResult read(uint64_t& trackEnd, size_t& events)
    {
        // Running status is kept across meta and system exclusive events, as
        // lenient writers expect.
        for (;;) {
            MidiTrackEvent event;
            const MidiTrackWalker::Step step = m_walker.next(event);
            if (step == MidiTrackWalker::Step::NoStatus) return MidiStatus::InvalidFile;
            const uint64_t time = m_scale.toMusicTime(m_walker.tick());
            trackEnd = std::max(trackEnd, time);
            if (step != MidiTrackWalker::Step::Event) return MidiStatus::Ok;
            if (++events > MaxEvents) return MidiStatus::InvalidFile;
            add(event, time);
        }
    }

private:
    void add(const MidiTrackEvent& event, uint64_t time)
    {
        const uint8_t status = event.status;
        if (status < 0xF0) {
            MidiEvent channel;
            channel.time = time;
            channel.kind = MidiEvent::Kind::Channel;
            channel.status = status;
            channel.data1 = event.data[0] & 0x7F;
            channel.data2 = (status & 0xE0) == 0xC0 ? 0 : (event.data[1] & 0x7F);
            m_file.m_events.push_back(channel);
        } else if (status == 0xF0) {
            // A complete message goes to the synthesizer; a divided one (F0
            // without its F7, or an F7 escape packet) is skipped.
            const uint32_t length = event.length;
            if (length > 0 && event.data[length - 1] == 0xF7) {
                MidiEvent sysEx;
                sysEx.time = time;
                sysEx.kind = MidiEvent::Kind::SysEx;
                sysEx.value = uint32_t(m_file.m_sysEx.size());
                sysEx.dataLength = length + 1;
                m_file.m_sysEx.push_back(0xF0);
                m_file.m_sysEx.insert(m_file.m_sysEx.end(), event.data, event.data + length);
                m_file.m_events.push_back(sysEx);
            }
        } else if (status == 0xFF && event.metaType == 0x51 && event.length >= 3 && !m_scale.isSmpte()) {
            const uint32_t tempo =
                uint32_t(event.data[0]) << 16 | uint32_t(event.data[1]) << 8 | event.data[2];
            if (tempo > 0) {
                MidiEvent change;
                change.time = time;
                change.kind = MidiEvent::Kind::Tempo;
                change.value = tempo;
                m_file.m_events.push_back(change);
            }
        }
        // Every other meta event, F7 packets and the system messages that
        // have no place in a file are skipped.
    }

    MidiTrackWalker m_walker;
    const MidiTickScale& m_scale;
    MidiFile& m_file;
};

MidiResult MidiFile::parse(const uint8_t* data, size_t size, MidiFile& file)
{
    file = MidiFile();
    MidiChunkWalker chunks(data, size);
    if (chunks.readHeader() != MidiChunkWalker::Header::Ok) return MidiStatus::InvalidFile;
    file.m_format = chunks.header().format;
    file.m_trackCount = chunks.header().trackCount;
    file.m_division = chunks.header().division;
    MidiTickScale scale;
    if (!scale.set(file.m_division)) return MidiStatus::InvalidFile;

    try {
        MidiTrackChunk chunk;
        size_t events = 0;
        while (chunks.nextTrack(chunk)) {
            uint64_t trackEnd = 0;
            TrackReader reader(chunk.data, chunk.size, scale, file);
            const MidiResult result = reader.read(trackEnd, events);
            if (audioFailed(result)) {
                file = MidiFile();
                return result;
            }
            file.m_length = std::max(file.m_length, trackEnd);
        }
        // Each track is in time order already and the tracks follow one
        // another: one stable sort by time puts them in time order with
        // earlier tracks first at equal times, however many tracks there are.
        std::stable_sort(file.m_events.begin(), file.m_events.end(),
            [](const MidiEvent& a, const MidiEvent& b) { return a.time < b.time; });
    } catch (const std::bad_alloc&) {
        file = MidiFile();
        return MidiStatus::OutOfMemory;
    }
    return MidiStatus::Ok;
}

} // namespace Nerova::Sys
