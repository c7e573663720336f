#include <NerovaSys/Midi/MidiFile.h>
#include <NerovaSys/Midi/MidiTrackWalker.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace Nerova::Sys {

namespace {

uint32_t readU32(const uint8_t* p) {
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
    bool set(uint16_t division) {
        if (division & 0x8000) {
            const int framesPerSecond = -int(int8_t(division >> 8));
            const uint64_t ticksPerFrame = division & 0xFF;
            if (ticksPerFrame == 0) return false;
            // ticks per quarter = ticks per second / 2; 29 is the 30 * 1000 / 1001 drop-frame rate
            switch (framesPerSecond) {
            case 24: case 25: case 30:
                numerator_ = uint64_t(MusicTicksPerQuarter) * 2;
                denominator_ = uint64_t(framesPerSecond) * ticksPerFrame;
                break;
            case 29:
                numerator_ = uint64_t(MusicTicksPerQuarter) * 2 * 1001;
                denominator_ = 30000 * ticksPerFrame;
                break;
            default:
                return false;
            }
            smpte_ = true;
            return true;
        }
        if (division == 0) return false;
        numerator_ = MusicTicksPerQuarter;
        denominator_ = division;
        return true;
    }
    uint64_t toMusicTime(uint64_t ticks) const {
        return uint64_t((unsigned __int128)ticks * numerator_ / denominator_);
    }
    bool isSmpte() const { return smpte_; }

private:
    uint64_t numerator_ = MusicTicksPerQuarter;
    uint64_t denominator_ = MusicTicksPerQuarter;
    bool smpte_ = false;
};

} // namespace

// Reads one track chunk's bytes into the file's events. A track cut short
// ends where its data ends.
class MidiFile::TrackReader {
public:
    TrackReader(const uint8_t* data, size_t size, const TickScale& scale, MidiFile& file)
        : walker_(data, size, {MidiTrackWalker::RunningStatus::Channel, MidiTrackWalker::LongNumber::Refused}),
          scale_(scale), file_(file) {}

    // Appends the track's events; answers InvalidFile only for data that
    // cannot be read as MIDI at all.
    MidiResult read(uint64_t& trackEnd) {
        // Running status is kept across meta and system exclusive events, as
        // lenient writers expect.
        for (;;) {
            MidiTrackEvent event;
            const MidiTrackWalker::Step step = walker_.next(event);
            if (step == MidiTrackWalker::Step::NoStatus) return MidiStatus::InvalidFile;
            const uint64_t time = scale_.toMusicTime(walker_.tick());
            trackEnd = std::max(trackEnd, time);
            if (step != MidiTrackWalker::Step::Event) return MidiStatus::Ok;
            add(event, time);
        }
    }

private:
    void add(const MidiTrackEvent& event, uint64_t time) {
        const uint8_t status = event.status;
        if (status < 0xF0) {
            MidiEvent channel;
            channel.time = time;
            channel.kind = MidiEvent::Kind::Channel;
            channel.status = status;
            channel.data1 = event.data[0] & 0x7F;
            channel.data2 = (status & 0xE0) == 0xC0 ? 0 : (event.data[1] & 0x7F);
            file_.events_.push_back(channel);
        } else if (status == 0xF0) {
            // A complete message goes to the synthesizer; a divided one (F0
            // without its F7, or an F7 escape packet) is skipped.
            const uint32_t length = event.length;
            if (length > 0 && event.data[length - 1] == 0xF7) {
                MidiEvent sysEx;
                sysEx.time = time;
                sysEx.kind = MidiEvent::Kind::SysEx;
                sysEx.value = uint32_t(file_.sysEx_.size());
                sysEx.dataLength = length + 1;
                file_.sysEx_.push_back(0xF0);
                file_.sysEx_.insert(file_.sysEx_.end(), event.data, event.data + length);
                file_.events_.push_back(sysEx);
            }
        } else if (status == 0xFF && event.metaType == 0x51 && event.length >= 3 && !scale_.isSmpte()) {
            const uint32_t tempo = uint32_t(event.data[0]) << 16 | uint32_t(event.data[1]) << 8 | event.data[2];
            if (tempo > 0) {
                MidiEvent change;
                change.time = time;
                change.kind = MidiEvent::Kind::Tempo;
                change.value = tempo;
                file_.events_.push_back(change);
            }
        }
        // Every other meta event, F7 packets and the system messages that
        // have no place in a file are skipped.
    }

    MidiTrackWalker walker_;
    const TickScale& scale_;
    MidiFile& file_;
};

MidiResult MidiFile::parse(const uint8_t* data, size_t size, MidiFile& file) {
    file = MidiFile();
    if (data == nullptr || size < 14 || std::memcmp(data, "MThd", 4) != 0) return MidiStatus::InvalidFile;
    const uint32_t headerLength = readU32(data + 4);
    if (headerLength < 6 || headerLength > size - 8) return MidiStatus::InvalidFile;
    file.format_ = readU16(data + 8);
    file.trackCount_ = readU16(data + 10);
    file.division_ = readU16(data + 12);
    TickScale scale;
    if (!scale.set(file.division_)) return MidiStatus::InvalidFile;

    try {
        size_t pos = 8 + size_t(headerLength);
        unsigned tracksRead = 0;
        // Chunks follow one another; chunks of unknown types are skipped, as
        // the file format asks.
        while (tracksRead < file.trackCount_ && size - pos >= 8) {
            const uint8_t* chunk = data + pos;
            const uint64_t declared = readU32(chunk + 4);
            const size_t available = size - pos - 8;
            const size_t length = declared < available ? size_t(declared) : available;
            if (std::memcmp(chunk, "MTrk", 4) == 0) {
                const size_t first = file.events_.size();
                uint64_t trackEnd = 0;
                TrackReader reader(chunk + 8, length, scale, file);
                const MidiResult result = reader.read(trackEnd);
                if (audioFailed(result)) {
                    file = MidiFile();
                    return result;
                }
                file.length_ = std::max(file.length_, trackEnd);
                // Each track is in time order already; merge it in, after the
                // events of earlier tracks at the same time.
                const auto middle = file.events_.begin() + std::ptrdiff_t(first);
                std::inplace_merge(file.events_.begin(), middle, file.events_.end(),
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
