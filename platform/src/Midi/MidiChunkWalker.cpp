/*
 * Walks the chunks of a MIDI file held in memory: readHeader must succeed first, then nextTrack
 * hands out one track per call as a pointer into the same bytes, copying nothing.
 */
#include <NerovaSys/Midi/MidiChunkWalker.h>

#include <cstring>

namespace Nerova::Sys {

namespace {

constexpr size_t ChunkHeaderSize = 8;
constexpr uint32_t StandardHeaderLength = 6;

uint32_t readU32(const uint8_t* p)
{
    // Widened before the shift, since a top byte of 0x80 or more would overflow int.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

uint16_t readU16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

} // namespace

MidiChunkWalker::Header MidiChunkWalker::readHeader()
{
    if (m_size < ChunkHeaderSize + StandardHeaderLength) return Header::CutShort;
    if (std::memcmp(m_data, "MThd", 4) != 0) return Header::NotMidi;
    m_header.length = readU32(m_data + 4);
    if (m_header.length < StandardHeaderLength || m_header.length > m_size - ChunkHeaderSize)
        return Header::NotMidi;
    m_header.format = readU16(m_data + 8);
    m_header.trackCount = readU16(m_data + 10);
    m_header.division = readU16(m_data + 12);
    m_next = ChunkHeaderSize + size_t(m_header.length);
    m_headerRead = true;
    return Header::Ok;
}

bool MidiChunkWalker::nextTrack(MidiTrackChunk& track)
{
    if (!m_headerRead) return false;
    // m_next never passes m_size, so the subtraction cannot wrap.
    while (m_tracksRead < m_header.trackCount && m_size - m_next >= ChunkHeaderSize) {
        const uint8_t* chunk = m_data + m_next;
        const uint64_t declared = readU32(chunk + 4);
        const size_t available = m_size - m_next - ChunkHeaderSize;
        // A track declaring 100 bytes with 40 left gets 40; m_next then equals m_size and the next
        // call returns false.
        const size_t length = declared < available ? size_t(declared) : available;
        const size_t offset = m_next + ChunkHeaderSize;
        m_next = offset + length;
        // Chunks of other types are stepped over and not counted against trackCount.
        if (std::memcmp(chunk, "MTrk", 4) == 0) {
            track = MidiTrackChunk{m_data + offset, length, offset};
            ++m_tracksRead;
            return true;
        }
    }
    return false;
}

} // namespace Nerova::Sys
