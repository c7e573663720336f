#include <NerovaSys/Midi/MidiFile.h>
#include <NerovaSys/Midi/MidiTrackWalker.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace Nerova::Sys {

namespace {

uint32_t readU32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

uint16_t readU16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// File ticks to music time. A division with the top bit set counts SMPTE
// frames and ticks per frame: time is absolute there, and it is laid out at
// the default tempo (a quarter every half second) so that tempo events, which
// such files cannot mean, change nothing.
class TickScale {
public:
    // False when the division gives no time at all.
    bool set(uint16_t division)
    {
        if (division & 0x8000) {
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
                m_numerator = uint64_t(MusicTicksPerQuarter) * 2 * 1001;
                m_denominator = 30000 * ticksPerFrame;
                break;
            default:
                return false;
            }
            m_smpte = true;
            return true;
        }
        if (division == 0) return false;
        m_numerator = MusicTicksPerQuarter;
        m_denominator = division;
        return true;
    }
    uint64_t toMusicTime(uint64_t ticks) const
    {
        return uint64_t((unsigned __int128)ticks * m_numerator / m_denominator);
    }
    bool isSmpte() const { return m_smpte; }

private:
    uint64_t m_numerator = MusicTicksPerQuarter;
    uint64_t m_denominator = MusicTicksPerQuarter;
    bool m_smpte = false;
};

} // namespace

// Reads one track chunk's bytes into the file's events. A track cut short
// ends where its data ends.
class MidiFile::TrackReader {
public:
    TrackReader(const uint8_t* data, size_t size, const TickScale& scale, MidiFile& file) :
        m_walker(data, size, {MidiTrackWalker::RunningStatus::Channel, MidiTrackWalker::LongNumber::Refused}),
        m_scale(scale), m_file(file)
    { }

    // Appends the track's events; answers InvalidFile only for data that
    // cannot be read as MIDI at all.
    MidiResult read(uint64_t& trackEnd)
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
    const TickScale& m_scale;
    MidiFile& m_file;
};

MidiResult MidiFile::parse(const uint8_t* data, size_t size, MidiFile& file)
{
    file = MidiFile();
    if (data == nullptr || size < 14 || std::memcmp(data, "MThd", 4) != 0) return MidiStatus::InvalidFile;
    const uint32_t headerLength = readU32(data + 4);
    if (headerLength < 6 || headerLength > size - 8) return MidiStatus::InvalidFile;
    file.m_format = readU16(data + 8);
    file.m_trackCount = readU16(data + 10);
    file.m_division = readU16(data + 12);
    TickScale scale;
    if (!scale.set(file.m_division)) return MidiStatus::InvalidFile;

    try {
        size_t pos = 8 + size_t(headerLength);
        unsigned tracksRead = 0;
        // Chunks follow one another; chunks of unknown types are skipped, as
        // the file format asks.
        while (tracksRead < file.m_trackCount && size - pos >= 8) {
            const uint8_t* chunk = data + pos;
            const uint64_t declared = readU32(chunk + 4);
            const size_t available = size - pos - 8;
            const size_t length = declared < available ? size_t(declared) : available;
            if (std::memcmp(chunk, "MTrk", 4) == 0) {
                const size_t first = file.m_events.size();
                uint64_t trackEnd = 0;
                TrackReader reader(chunk + 8, length, scale, file);
                const MidiResult result = reader.read(trackEnd);
                if (audioFailed(result)) {
                    file = MidiFile();
                    return result;
                }
                file.m_length = std::max(file.m_length, trackEnd);
                // Each track is in time order already; merge it in, after the
                // events of earlier tracks at the same time.
                const auto middle = file.m_events.begin() + std::ptrdiff_t(first);
                std::inplace_merge(file.m_events.begin(), middle, file.m_events.end(),
                    [](const MidiEvent& a, const MidiEvent& b) { return a.time < b.time; });
                ++tracksRead;
            }
            pos += 8 + length;
        }
    } catch (const std::bad_alloc&) {
        file = MidiFile();
        return MidiStatus::OutOfMemory;
    }
    return MidiStatus::Ok;
}

} // namespace Nerova::Sys
