#include <Nerova/Audio/WaveDecoder.h>

#include "DecoderSupport.h"

#include <Nerova/Base/Exception.h>
#include <Nerova/Base/Memory.h>
#include <Nerova/IO/BinaryReader.h>

#include <algorithm>
#include <cstring>

namespace Nerova {

namespace {

using DecoderSupport::readFully;

constexpr std::uint32_t FormatFieldsSize = 16;
// The extensible "fmt " chunk: the common fields, the extension size, valid
// bits, speaker mask and the sub-format GUID, whose first two bytes are the
// plain format tag and the rest of which is this fixed tail.
constexpr std::uint16_t ExtensibleFormatTag = 0xFFFE;
constexpr std::uint32_t ExtensibleFormatSize = 40;
constexpr std::uint32_t SubFormatOffset = 24;
constexpr std::uint8_t SubFormatTail[14] = {
    0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

bool sameId(const std::uint8_t* bytes, const char* id) { return std::memcmp(bytes, id, 4) == 0; }

std::uint16_t readU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::uint32_t readU32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
        std::uint32_t{p[3]} << 24;
}

// Identifiers of the chunks that RIFF WAVE writers put around the data.
constexpr const char* KnownChunkIds[] = {"fmt ", "data", "fact", "LIST", "cue ", "plst", "smpl", "inst",
    "bext", "junk", "JUNK", "PAD ", "pad ", "id3 ", "ID3 ", "acid", "cart", "iXML", "DISP", "labl", "ltxt",
    "note", "PEAK", "umid", "ds64", "FLLR", "afsp", "levl", "wavl", "slnt"};

// How much the 8 bytes at `position` look like a chunk header: a known
// identifier counts most, then a size that fits the file, then an
// identifier of four printable characters; 0 when they are none.
int chunkHeaderLikeness(Stream& stream, std::uint64_t position, std::uint64_t length)
{
    std::uint8_t header[8];
    stream.seek(static_cast<std::int64_t>(position), SeekOrigin::Begin);
    if (readFully(stream, header, sizeof header) != sizeof header) {
        return 0;
    }
    const bool known = std::any_of(std::begin(KnownChunkIds), std::end(KnownChunkIds),
        [&](const char* id) { return sameId(header, id); });
    const bool printable =
        std::all_of(header, header + 4, [](std::uint8_t c) { return c >= 0x20 && c <= 0x7E; });
    const bool fits = position + sizeof header + readU32(header + 4) <= length;
    if (known) {
        return fits ? 4 : 3;
    }
    if (printable) {
        return fits ? 2 : 1;
    }
    return 0;
}

// Where the chunk after one ending at `end` starts. RIFF pads odd-sized
// chunks to an even length, but some writers leave the pad byte out: of the
// two places, the one that looks more like a chunk header is taken, the
// padded one when they look alike.
std::uint64_t nextChunkPosition(Stream& stream, std::uint64_t end, std::uint32_t size, std::uint64_t length)
{
    if ((size & 1) == 0) {
        return end;
    }
    return chunkHeaderLikeness(stream, end, length) > chunkHeaderLikeness(stream, end + 1, length) ? end
                                                                                                   : end + 1;
}

} // namespace

WaveDecoder::WaveDecoder() = default;

WaveDecoder::~WaveDecoder() = default;

void WaveDecoder::attachStream(Stream* source)
{
    if (source == nullptr) {
        NR_THROW(ArgumentException);
    }
    m_source.reset(source, true);
    source->seek(0, SeekOrigin::Begin);
    BinaryReader reader(source);

    std::uint8_t header[12] = {};
    if (readFully(*source, header, sizeof header) != sizeof header || !sameId(header, "RIFF") ||
        !sameId(header + 8, "WAVE")) {
        NR_THROW(InvalidFormatException);
    }

    // Positions are computed from the start and never step backwards, so no
    // size field can make the walk seek back or go round for ever; a chunk
    // that claims more than the file holds ends the walk.
    const std::uint64_t length = static_cast<std::uint64_t>(std::max<std::int64_t>(source->getLength(), 0));
    std::uint64_t position = sizeof header;
    m_dataOffset = 0;
    for (;;) {
        source->seek(static_cast<std::int64_t>(position), SeekOrigin::Begin);
        std::uint8_t id[4];
        if (readFully(*source, id, 4) != 4) {
            break;
        }
        const std::uint32_t size = static_cast<std::uint32_t>(reader.readInt32());
        const std::uint64_t payload = position + 8;
        if (sameId(id, "data")) {
            m_dataOffset = payload;
            // A data chunk longer than the file (a truncated file, or a
            // writer that never filled the size in) holds what is there.
            const std::uint64_t available = length > payload ? length - payload : 0;
            m_dataSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, available));
            break;
        }
        if (sameId(id, "fmt ")) {
            readFormatChunk(*source, size);
        }
        const std::uint64_t end = payload + size;
        if (end > length) {
            break;
        }
        position = nextChunkPosition(*source, end, size, length);
    }
    if (m_dataOffset == 0) {
        NR_THROW(InvalidFormatException);
    }
    // Without these (no "fmt " before "data", or a damaged one) the data
    // cannot be described, and the sizes below would divide by zero.
    if (m_format.channels == 0 || m_format.bitsPerSample == 0 || m_format.samplesPerSec == 0) {
        NR_THROW(InvalidFormatException, "wave format is invalid. channels:%u bits:%u rate:%u",
            unsigned{m_format.channels}, unsigned{m_format.bitsPerSample}, unsigned{m_format.samplesPerSec});
    }
    // Data the voice engine cannot play is refused now, with its format,
    // rather than at every attempt to play it.
    if (!DecoderSupport::isPlayable(m_format)) {
        NR_THROW(InvalidFormatException, "wave format is not playable. tag:%u channels:%u bits:%u rate:%u",
            unsigned{m_format.formatTag}, unsigned{m_format.channels}, unsigned{m_format.bitsPerSample},
            unsigned{m_format.samplesPerSec});
    }
    // Frame size and byte rate are what the format really is: the header's
    // own figures are only hints (some writers leave them wrong, and the
    // samples are read by channels and bits alone), and a damaged byte rate
    // must never size the streaming buffers.
    const std::uint32_t frameBytes = std::uint32_t{m_format.channels} * (m_format.bitsPerSample / 8u);
    m_format.blockAlign = static_cast<std::uint16_t>(frameBytes);
    m_format.avgBytesPerSec = m_format.samplesPerSec * frameBytes;
    // The sound is its whole frames: a partial frame at the end of the data
    // (a writer's slip, or a cut file) is no sample of every channel, and
    // would shift the channels of whatever plays after it. Counted from the
    // bytes, the frames fit the 32-bit sizes whatever the data's size.
    const std::uint64_t frames = std::uint64_t{m_dataSize} / frameBytes;
    m_dataSize = static_cast<std::uint32_t>(frames * frameBytes);
    m_sourceDataSize = m_dataSize;
    m_onMemoryPcmSize = m_dataSize;
    m_encodedSize = m_dataSize;
    m_totalUnits = static_cast<std::uint32_t>(frames);
}

void WaveDecoder::readFormatChunk(Stream& source, std::uint32_t chunkSize)
{
    // Only the six common fields are used; a longer chunk's extension is
    // skipped, a shorter one leaves the missing fields 0.
    std::uint8_t fields[ExtensibleFormatSize] = {};
    readFully(source, fields, std::min(chunkSize, ExtensibleFormatSize));
    m_format.formatTag = readU16(fields);
    // An extensible chunk names its samples by its sub-format: PCM or float
    // data of this layout is described by the plain tag, which is what the
    // players know (writers use it for more than 16 bits or 2 channels).
    if (m_format.formatTag == ExtensibleFormatTag && chunkSize >= ExtensibleFormatSize &&
        std::memcmp(fields + SubFormatOffset + 2, SubFormatTail, sizeof SubFormatTail) == 0) {
        m_format.formatTag = readU16(fields + SubFormatOffset);
    }
    m_format.channels = readU16(fields + 2);
    m_format.samplesPerSec = readU32(fields + 4);
    m_format.avgBytesPerSec = readU32(fields + 8);
    m_format.blockAlign = readU16(fields + 12);
    m_format.bitsPerSample = readU16(fields + 14);
    m_format.extraSize = 0;
}

std::uint32_t WaveDecoder::getBytesPerSecond() const { return m_format.avgBytesPerSec; }

void WaveDecoder::fillOnMemoryBuffer()
{
    Threading::MutexScopedLock lock(m_mutex);
    if (m_onMemoryPcm || !m_source) {
        return;
    }
    std::unique_ptr<std::uint8_t[]> buffer = allocateOnMemoryPcm(m_dataSize);
    const std::int64_t saved = m_source->getPosition();
    m_source->seek(static_cast<std::int64_t>(m_dataOffset), SeekOrigin::Begin);
    const std::size_t got = readFully(*m_source, buffer.get(), m_dataSize);
    m_source->seek(saved, SeekOrigin::Begin);
    if (got != m_dataSize) {
        // Nothing half-read is kept: a later call tries again.
        NR_THROW(InvalidOperationException,
            "read file size is incorrect.\nThere is a possibility that the file is corrupted.");
    }
    // The source stays attached: another sound on the same data may stream
    // it, and then reads are served from this buffer.
    m_onMemoryPcm = std::move(buffer);
}

void WaveDecoder::readPcm(std::uint32_t position, void* buffer, std::uint32_t bufferSize,
    std::uint32_t* sourceRead, std::uint32_t* pcmWritten)
{
    if (!m_source) {
        NR_THROW(InvalidOperationException);
    }
    Threading::MutexScopedLock lock(m_mutex);
    if (!buffer || bufferSize == 0 || !sourceRead || !pcmWritten) {
        return;
    }
    const std::uint32_t left = position < m_dataSize ? m_dataSize - position : 0;
    const std::uint32_t count = std::min(bufferSize, left);
    std::size_t got = 0;
    if (count != 0) {
        if (m_onMemoryPcm) {
            std::memcpy(buffer, m_onMemoryPcm.get() + position, count);
            got = count;
        } else {
            m_source->seek(static_cast<std::int64_t>(m_dataOffset + position), SeekOrigin::Begin);
            got = readFully(*m_source, buffer, count);
        }
    }
    *sourceRead = static_cast<std::uint32_t>(got);
    *pcmWritten = static_cast<std::uint32_t>(got);
}

} // namespace Nerova
