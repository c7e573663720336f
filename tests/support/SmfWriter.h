#pragma once
// Standard MIDI File fixtures written at absolute ticks: events are added to
// a track at the tick they stand at (notes with their length), and written
// through the shared MIDI file writer with delta times.

#include <support/MidiFileWriter.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace Nerova::Test {

class SmfTrack {
public:
    // Later events stand at `tick` (never before the previous one).
    SmfTrack& at(uint32_t tick)
    {
        m_tick = tick < m_tick ? m_tick : tick;
        return *this;
    }
    SmfTrack& noteOn(uint8_t channel, uint8_t key, uint8_t velocity)
    {
        return event({uint8_t(0x90 | channel), key, velocity});
    }
    SmfTrack& noteOff(uint8_t channel, uint8_t key) { return event({uint8_t(0x80 | channel), key, 0}); }
    // A note-on here and its note-off `length` ticks later; the time stays here.
    SmfTrack& note(uint8_t channel, uint8_t key, uint8_t velocity, uint32_t length)
    {
        noteOn(channel, key, velocity);
        m_pending.push_back({m_tick + length, {uint8_t(0x80 | channel), key, 0}});
        return *this;
    }
    SmfTrack& control(uint8_t channel, uint8_t controller, uint8_t value)
    {
        return event({uint8_t(0xB0 | channel), controller, value});
    }
    SmfTrack& program(uint8_t channel, uint8_t number) { return event({uint8_t(0xC0 | channel), number}); }
    SmfTrack& tempo(uint32_t microsecondsPerQuarter)
    {
        return meta(0x51,
            {uint8_t(microsecondsPerQuarter >> 16), uint8_t(microsecondsPerQuarter >> 8),
                uint8_t(microsecondsPerQuarter)});
    }
    SmfTrack& meta(uint8_t type, const std::vector<uint8_t>& data) { return withLength(0xFF, type, data); }
    // F0 (or F7 for an escape), the length, then `data` as given.
    SmfTrack& sysEx(uint8_t status, const std::vector<uint8_t>& data) { return withLength(status, -1, data); }
    // Bytes as they are after the delta time (running status, damage).
    SmfTrack& event(const std::vector<uint8_t>& bytes)
    {
        m_pending.push_back({m_tick, bytes});
        return *this;
    }
    SmfTrack& endOfTrack() { return meta(0x2F, {}); }
    // No end-of-track event is added at the end of this track.
    SmfTrack& withoutEndOfTrack()
    {
        m_autoEnd = false;
        return *this;
    }

private:
    friend class SmfWriter;
    struct Pending {
        uint32_t tick;
        std::vector<uint8_t> bytes;
    };

    SmfTrack& withLength(uint8_t status, int type, const std::vector<uint8_t>& data)
    {
        std::vector<uint8_t> bytes = {status};
        if (type >= 0) bytes.push_back(uint8_t(type));
        Fixtures::MidiFileWriter::appendVariableLength(bytes, uint32_t(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
        return event(bytes);
    }

    uint32_t m_tick = 0;
    bool m_autoEnd = true;
    std::vector<Pending> m_pending;
};

class SmfWriter {
public:
    explicit SmfWriter(uint16_t division = 480, uint16_t format = 1) : m_division(division), m_format(format)
    { }

    SmfTrack& track() { return m_tracks.emplace_back(); }
    // A chunk of another type before the next track added.
    void foreignChunk(const std::string& type, const std::vector<uint8_t>& data)
    {
        m_foreign.push_back({m_tracks.size(), type, data});
    }

    std::vector<uint8_t> bytes() const
    {
        Fixtures::MidiFileWriter writer(m_division, m_format);
        writer.setEndOfTrack(false);
        for (const SmfTrack& t : m_tracks) {
            const size_t index = writer.addTrack();
            std::vector<SmfTrack::Pending> sorted = t.m_pending;
            std::stable_sort(
                sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.tick < b.tick; });
            uint32_t last = 0;
            bool ended = false;
            for (const auto& p : sorted) {
                writer.raw(index, p.tick - last, p.bytes);
                last = p.tick;
                ended = p.bytes.size() >= 2 && p.bytes[0] == 0xFF && p.bytes[1] == 0x2F;
                if (ended) break; // nothing is read past the end of a track
            }
            if (t.m_autoEnd && !ended) writer.endOfTrack(index);
        }
        return withForeignChunks(writer.bytes());
    }

private:
    struct Foreign {
        size_t beforeTrack;
        std::string type;
        std::vector<uint8_t> data;
    };

    std::vector<uint8_t> withForeignChunks(const std::vector<uint8_t>& file) const
    {
        std::vector<uint8_t> out(file.begin(), file.begin() + 14);
        size_t pos = 14;
        for (size_t track = 0; track <= m_tracks.size(); ++track) {
            for (const Foreign& f : m_foreign) {
                if (f.beforeTrack != track) continue;
                out.insert(out.end(), f.type.begin(), f.type.end());
                for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(f.data.size() >> s));
                out.insert(out.end(), f.data.begin(), f.data.end());
            }
            if (track == m_tracks.size()) break;
            const size_t length = size_t(file[pos + 4]) << 24 | size_t(file[pos + 5]) << 16 |
                size_t(file[pos + 6]) << 8 | file[pos + 7];
            out.insert(out.end(), file.begin() + std::ptrdiff_t(pos),
                file.begin() + std::ptrdiff_t(pos + 8 + length));
            pos += 8 + length;
        }
        return out;
    }

    uint16_t m_division;
    uint16_t m_format;
    std::deque<SmfTrack> m_tracks;
    std::vector<Foreign> m_foreign;
};

} // namespace Nerova::Test
