#pragma once

#include <cstddef>
#include <cstdint>

namespace Nerova::Sys {

// The fields of a Standard MIDI File's header chunk.
struct MidiFileHeader {
    uint32_t length = 0; // bytes of the header chunk's data, 6 or more
    uint16_t format = 0;
    uint16_t trackCount = 0;
    uint16_t division = 0;
};

// One track chunk's data, as far as the file holds it.
struct MidiTrackChunk {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t offset = 0; // of the data from the start of the file
};

// Walks the chunks of a Standard MIDI File in memory: the header chunk, whose
// declared length the walk follows (a longer header carries fields a reader
// need not know), then the track chunks up to the header's track count,
// skipping chunks of any other type, as the file format asks of readers. A
// chunk that declares more bytes than the file holds has what is there.
// Shared by everything that reads such files, so that all of them accept the
// same layouts.
class MidiChunkWalker {
public:
    enum class Header {
        Ok,
        CutShort, // the data ends inside the six standard header fields
        NotMidi, // no "MThd", or a header chunk shorter than six bytes or longer than the data
    };

    MidiChunkWalker(const uint8_t* data, size_t size) : m_data(data), m_size(data != nullptr ? size : 0) { }

    // Reads the header chunk; the tracks can be walked after Ok only.
    Header readHeader();
    const MidiFileHeader& header() const { return m_header; }

    // The next track chunk. False once the header's track count has been
    // handed out or no whole chunk header is left.
    bool nextTrack(MidiTrackChunk& track);
    uint32_t tracksRead() const { return m_tracksRead; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_next = 0; // the next chunk, once the header is read
    bool m_headerRead = false;
    MidiFileHeader m_header;
    uint32_t m_tracksRead = 0;
};

} // namespace Nerova::Sys
