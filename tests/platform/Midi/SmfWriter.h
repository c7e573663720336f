/*
 * Track calls queue raw event bytes under the absolute tick current at that moment, and delta
 * times are worked out only when the bytes are asked for. SmfWriter::bytes() then writes the
 * header and wraps the body of each track in a chunk, with foreign chunks at the places where they
 * were added. Track calls return the track itself so that they chain, and a tick set by at() holds
 * until it is moved again.
 */
#pragma once
// A small Standard MIDI File writer for building fixtures in tests and
// benchmarks: tracks of events at absolute ticks, written with delta times.

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

namespace Nerova::Test {

class SmfTrack {
public:
    // Later events stand at `tick` (never before the previous event).
    SmfTrack& at(uint32_t tick) {
        // An earlier tick is ignored: at(100) after at(480) stays at 480.
        tick_ = tick < tick_ ? tick_ : tick;
        return *this;
    }
    SmfTrack& noteOn(uint8_t channel, uint8_t key, uint8_t velocity) { return event({uint8_t(0x90 | channel), key, velocity}); }
    SmfTrack& noteOff(uint8_t channel, uint8_t key) { return event({uint8_t(0x80 | channel), key, 0}); }
    SmfTrack& note(uint8_t channel, uint8_t key, uint8_t velocity, uint32_t length) {
        const uint32_t start = tick_;
        noteOn(channel, key, velocity).at(start + length).noteOff(channel, key);
        // Going back to the start lets the next note sound together with this one. Two notes of
        // length 480 at tick 0 queue on, off, on, off at ticks 0, 480, 0, 480, which is why body()
        // has to sort.
        tick_ = start;
        return *this;
    }
    SmfTrack& control(uint8_t channel, uint8_t controller, uint8_t value) {
        return event({uint8_t(0xB0 | channel), controller, value});
    }
    SmfTrack& program(uint8_t channel, uint8_t number) { return event({uint8_t(0xC0 | channel), number}); }
    // The value is written as 24 bits, highest byte first, and bits above them are lost: 500000
    // becomes 07 A1 20.
    SmfTrack& tempo(uint32_t microsecondsPerQuarter) {
        return meta(0x51, {uint8_t(microsecondsPerQuarter >> 16), uint8_t(microsecondsPerQuarter >> 8),
                           uint8_t(microsecondsPerQuarter)});
    }
    SmfTrack& meta(uint8_t type, const std::vector<uint8_t>& data) {
        std::vector<uint8_t> bytes = {0xFF, type};
        appendLength(bytes, uint32_t(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
        return event(bytes);
    }
    // F0 (or F7 for an escape) followed by the length and `data` as given.
    SmfTrack& sysEx(uint8_t status, const std::vector<uint8_t>& data) {
        std::vector<uint8_t> bytes = {status};
        appendLength(bytes, uint32_t(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
        return event(bytes);
    }
    // Bytes written as they are after the delta time (running status, damage).
    SmfTrack& event(const std::vector<uint8_t>& bytes) {
        pending_.push_back({tick_, bytes});
        return *this;
    }
    SmfTrack& endOfTrack() { return meta(0x2F, {}); }
    // No end-of-track event is added when false.
    SmfTrack& withoutEndOfTrack() {
        autoEnd_ = false;
        return *this;
    }

    std::vector<uint8_t> body() const {
        std::vector<uint8_t> out;
        uint32_t last = 0;
        // events are kept in call order; delta times from their ticks, sorted stably
        std::vector<Pending> sorted = pending_;
        // An insertion sort that swaps only on a strictly later tick, so events at the same tick
        // keep their call order, such as a program change ahead of its note.
        for (size_t i = 1; i < sorted.size(); ++i)
            for (size_t j = i; j > 0 && sorted[j - 1].tick > sorted[j].tick; --j) std::swap(sorted[j - 1], sorted[j]);
        bool ended = false;
        for (const Pending& p : sorted) {
            // Sorted ticks keep this unsigned difference from wrapping.
            appendLength(out, p.tick - last);
            last = p.tick;
            out.insert(out.end(), p.bytes.begin(), p.bytes.end());
            // Only the last event decides: an end-of-track event followed by another event does
            // not count, and an empty track has none.
            ended = p.bytes.size() >= 2 && p.bytes[0] == 0xFF && p.bytes[1] == 0x2F;
        }
        if (autoEnd_ && !ended) out.insert(out.end(), {0x00, 0xFF, 0x2F, 0x00});
        return out;
    }

    // Splits the value into seven-bit groups, lowest first, then writes them in reverse with the
    // top bit set on all but the last. 200 gives groups 48 and 01 and is written as 81 48; 0 still
    // gives one byte. Five groups hold a full 32-bit value.
    static void appendLength(std::vector<uint8_t>& out, uint32_t value) {
        uint8_t groups[5];
        int n = 0;
        do {
            groups[n++] = value & 0x7F;
            value >>= 7;
        } while (value != 0);
        while (n-- > 0) out.push_back(uint8_t(groups[n] | (n > 0 ? 0x80 : 0)));
    }

private:
    struct Pending {
        uint32_t tick;
        std::vector<uint8_t> bytes;
    };
    uint32_t tick_ = 0;
    bool autoEnd_ = true;
    std::vector<Pending> pending_;
};

class SmfWriter {
public:
    explicit SmfWriter(uint16_t division = 480, uint16_t format = 1) : division_(division), format_(format) {}

    // The deque keeps earlier references valid as tracks are added, so several tracks can be
    // filled in turn.
    SmfTrack& track() {
        tracks_.emplace_back();
        return tracks_.back();
    }
    // A chunk of another type between the tracks.
    void foreignChunk(const std::string& type, const std::vector<uint8_t>& data) {
        // The current track count marks the place: 0 puts the chunk ahead of the first track.
        extra_.push_back({tracks_.size(), type, data});
    }

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
        put16(out, format_);
        put16(out, uint16_t(tracks_.size()));
        put16(out, division_);
        // One round more than there are tracks, for chunks added after the last one.
        for (size_t i = 0; i <= tracks_.size(); ++i) {
            for (const Extra& e : extra_)
                if (e.before == i) chunk(out, e.type, e.data);
            if (i < tracks_.size()) chunk(out, "MTrk", tracks_[i].body());
        }
        return out;
    }

    // The type is written without padding or cutting, so it must be four characters long.
    static void chunk(std::vector<uint8_t>& out, const std::string& type, const std::vector<uint8_t>& data) {
        out.insert(out.end(), type.begin(), type.end());
        put32(out, uint32_t(data.size()));
        out.insert(out.end(), data.begin(), data.end());
    }
    static void put16(std::vector<uint8_t>& out, uint16_t v) {
        out.push_back(uint8_t(v >> 8));
        out.push_back(uint8_t(v));
    }
    static void put32(std::vector<uint8_t>& out, uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
    }

private:
    struct Extra {
        size_t before;
        std::string type;
        std::vector<uint8_t> data;
    };
    uint16_t division_;
    uint16_t format_;
    std::deque<SmfTrack> tracks_;
    std::vector<Extra> extra_;
};

} // namespace Nerova::Test
