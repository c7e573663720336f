#pragma once

#include <NerovaSys/Midi/MidiFile.h>
#include <NerovaSys/Midi/MidiResult.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Nerova::Sys {

// How a segment plays: where it starts, the region it loops and how often.
struct MidiPlaySettings {
    static constexpr uint32_t RepeatForever = 0xFFFFFFFFu;

    uint64_t startPoint = 0;
    uint64_t loopStart = 0;
    uint64_t loopEnd = 0; // 0: the end of the segment
    uint32_t repeats = 0; // times the loop region plays again; RepeatForever loops for ever
};

// A piece of music loaded from a Standard MIDI File image, with the start
// point and loop region its next plays use. The loaded events are shared and
// never change, so a performance that plays the segment keeps them alive
// even when the segment is deleted meanwhile; changing the settings affects
// later plays only. The settings take no lock: a segment is set up by one
// thread at a time (a performance copies them when it starts playing).
class MidiSegment {
public:
    // Parses `size` bytes at `data` (copied as needed; the caller may free
    // them afterwards).
    static MidiResult load(const uint8_t* data, size_t size, std::unique_ptr<MidiSegment>& segment);

    // Music time of the end of the piece.
    uint64_t getLength() const { return m_file->length(); }

    // end 0 loops up to the end of the segment; otherwise start < end <=
    // length. OutOfRange leaves the points as they were.
    MidiResult setLoopPoints(uint64_t start, uint64_t end);
    void getLoopPoints(uint64_t& start, uint64_t& end) const;
    void setRepeats(uint32_t repeats) { m_settings.repeats = repeats; }
    uint32_t getRepeats() const { return m_settings.repeats; }
    // Where the next play begins: before the length (0 is always allowed).
    MidiResult setStartPoint(uint64_t musicTime);
    uint64_t getStartPoint() const { return m_settings.startPoint; }

    const MidiPlaySettings& getPlaySettings() const { return m_settings; }
    const std::shared_ptr<const MidiFile>& getFile() const { return m_file; }

private:
    explicit MidiSegment(std::shared_ptr<const MidiFile> file) : m_file(std::move(file)) { }

    std::shared_ptr<const MidiFile> m_file;
    MidiPlaySettings m_settings;
};

} // namespace Nerova::Sys
