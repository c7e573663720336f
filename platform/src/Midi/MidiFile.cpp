#include <NerovaSys/Midi/MidiFile.h>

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

// Reads one track chunk's bytes. Every read checks the remaining bytes; a
// track cut short ends where its data ends.
class MidiFile::TrackReader {
public:
    TrackReader(const uint8_t* data, size_t size, const TickScale& scale, MidiFile& file)
        : p_(data), end_(data + size), scale_(scale), file_(file) {}

    // Appends the track's events; answers InvalidFile only for data that
    // cannot be read as MIDI at all.
    MidiResult read(uint64_t& trackEnd) {
        uint64_t ticks = 0;
        uint8_t runningStatus = 0;
        while (p_ < end_) {
            uint32_t delta = 0;
            if (!readVariableLength(delta)) break; // cut short: the track ends here
            ticks += delta;
            const uint64_t time = scale_.toMusicTime(ticks);
            trackEnd = std::max(trackEnd, time);
            if (p_ >= end_) break;

            uint8_t status = *p_;
            if (status < 0x80) {
                // Running status: the data byte belongs to the last channel
                // message. Running status is kept across meta and system
                // exclusive events too, as lenient writers expect.
                if (runningStatus == 0) return MidiStatus::InvalidFile;
                status = runningStatus;
            } else {
                ++p_;
            }

            if (status < 0xF0) {
                runningStatus = status;
                const int dataBytes = (status & 0xE0) == 0xC0 ? 1 : 2; // program and channel pressure take one
                if (end_ - p_ < dataBytes) break;
                MidiEvent event;
                event.time = time;
                event.kind = MidiEvent::Kind::Channel;
                event.status = status;
                event.data1 = p_[0] & 0x7F;
                event.data2 = dataBytes == 2 ? (p_[1] & 0x7F) : 0;
                p_ += dataBytes;
                file_.events_.push_back(event);
            } else if (status == 0xF0 || status == 0xF7) {
                uint32_t length = 0;
                if (!readVariableLength(length) || uint64_t(end_ - p_) < length) break;
                // A complete message goes to the synthesizer; a divided one
                // (F0 without its F7, or an F7 escape packet) is skipped.
                if (status == 0xF0 && length > 0 && p_[length - 1] == 0xF7) {
                    MidiEvent event;
                    event.time = time;
                    event.kind = MidiEvent::Kind::SysEx;
                    event.value = uint32_t(file_.sysEx_.size());
                    event.dataLength = length + 1;
                    file_.sysEx_.push_back(0xF0);
                    file_.sysEx_.insert(file_.sysEx_.end(), p_, p_ + length);
                    file_.events_.push_back(event);
                }
                p_ += length;
            } else if (status == 0xFF) {
                if (p_ >= end_) break;
                const uint8_t type = *p_++;
                uint32_t length = 0;
                if (!readVariableLength(length) || uint64_t(end_ - p_) < length) break;
                if (type == 0x2F) return MidiStatus::Ok; // end of track
                if (type == 0x51 && length >= 3 && !scale_.isSmpte()) {
                    const uint32_t tempo = uint32_t(p_[0]) << 16 | uint32_t(p_[1]) << 8 | p_[2];
                    if (tempo > 0) {
                        MidiEvent event;
                        event.time = time;
                        event.kind = MidiEvent::Kind::Tempo;
                        event.value = tempo;
                        file_.events_.push_back(event);
                    }
                }
                p_ += length; // every other meta event is skipped by its length
            }
            // 0xF1..0xFE other than the above have no place in a file; they
            // carry no data and are ignored.
        }
        return MidiStatus::Ok;
    }

private:
    // At most four bytes; false when the data ends first or the fourth byte
    // still announces more.
    bool readVariableLength(uint32_t& value) {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            if (p_ >= end_) return false;
            const uint8_t byte = *p_++;
            value = value << 7 | (byte & 0x7F);
            if (!(byte & 0x80)) return true;
        }
        return false;
    }

    const uint8_t* p_;
    const uint8_t* end_;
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
