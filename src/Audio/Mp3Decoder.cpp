#include <Nerova/Audio/Mp3Decoder.h>

#include "AudioFailure.h"
#include "DecoderSupport.h"

#include <Nerova/Base/Exception.h>
#include <Nerova/Base/Memory.h>

#include <NerovaSys/Codec/Mp3FrameHeader.h>
#include <NerovaSys/Codec/Mp3FrameScanner.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace Nerova {

namespace {

using DecoderSupport::readFully;
using Sys::Mp3Converter;

constexpr std::size_t TagHeaderSize = 10;
constexpr std::int64_t TrailerSize = 128;
// Bytes read at a time while scanning the data.
constexpr std::size_t ScanPieceSize = 64 * 1024;
// How far into the data the first frame is looked for: junk before it (a
// damaged tag, stray bytes) is skipped up to here, and no more of a file of
// junk is read before it is refused.
constexpr std::uint64_t FrameSearchLimit = 1024 * 1024;
// Bytes past that limit still read to confirm a frame that starts before it:
// the two frames after it, of the longest length, and a header.
constexpr std::uint64_t ConfirmationBytes = 4096;

// A failed conversion call: its status as an unsigned number, recorded at
// the call.
void checkConverter(int result, std::source_location where = std::source_location::current())
{
    if (result != Mp3Converter::Ok) {
        RaiseAudioFailure(
            InvalidOperationException(NR_T("MMRESULT:%u"), static_cast<unsigned>(result)), where);
    }
}

} // namespace

Mp3Decoder::Mp3Decoder() = default;

Mp3Decoder::~Mp3Decoder() = default;

void Mp3Decoder::attachStream(Stream* source)
{
    if (source == nullptr) {
        NR_THROW(ArgumentException);
    }
    m_source.reset(source, true);
    source->seek(0, SeekOrigin::Begin);
    m_dataOffset = 0;

    skipTags(*source);
    parseFrameHeader(*source);

    Sys::Mp3PcmFormat pcm;
    pcm.formatTag = Sys::PcmFormatTag;
    checkConverter(Mp3Converter::suggestFormat(m_sourceFormat, pcm));
    m_converter = std::make_unique<Mp3Converter>();
    checkConverter(m_converter->open(m_sourceFormat, pcm));
    m_format.formatTag = pcm.formatTag;
    m_format.channels = pcm.channels;
    m_format.samplesPerSec = pcm.samplesPerSec;
    m_format.avgBytesPerSec = pcm.avgBytesPerSec;
    m_format.blockAlign = pcm.blockAlign;
    m_format.bitsPerSample = pcm.bitsPerSample;
    m_format.extraSize = pcm.extraSize;

    // One pass over the data makes both sizes exact: the whole decode gives
    // exactly the PCM of its frames, and a streaming buffer of one second's
    // PCM always holds what one second of MP3 data converts to.
    scanData(*source);
    m_encodedSize = m_sourceDataSize;
    std::uint32_t pcmSize = 0;
    checkConverter(m_converter->size(m_sourceDataSize, Mp3Converter::SizeOf::DestinationForSource, pcmSize));
    m_onMemoryPcmSize = pcmSize;
    checkConverter(m_converter->size(
        m_sourceFormat.avgBytesPerSec, Mp3Converter::SizeOf::DestinationForSource, m_pcmBytesPerSecond));
    m_sourcePiece.alloc(m_sourceFormat.avgBytesPerSec, true);
    m_totalUnits = m_onMemoryPcmSize / m_format.channels * 8 / m_format.bitsPerSample;
    m_conversionStarts = true;
}

void Mp3Decoder::skipTags(Stream& source)
{
    const std::int64_t length = source.getLength();
    m_sourceDataSize = static_cast<std::uint32_t>(std::clamp<std::int64_t>(length, 0, UINT32_MAX));
    m_id3v2TagSize = 0;

    std::uint8_t header[TagHeaderSize];
    if (readFully(source, header, sizeof header) != sizeof header) {
        NR_THROW(InvalidFormatException, "mp3 file size is invalid.");
    }
    if (std::memcmp(header, "ID3", 3) == 0) {
        // The tag's size is synchsafe: 7 bits in each of bytes 6 to 9; the
        // 10-byte header comes on top. A trailing ID3v1 tag then stays part
        // of the data.
        const std::uint32_t size =
            ((std::uint32_t{header[6]} << 7 | header[7]) << 7 | header[8]) << 7 | header[9];
        m_id3v2TagSize = size + TagHeaderSize;
        m_dataOffset = m_id3v2TagSize;
        m_sourceDataSize -= std::min(m_sourceDataSize.load(), m_id3v2TagSize);
    } else {
        if (length < TrailerSize) {
            NR_THROW(InvalidFormatException, "not found mp3 tag.");
        }
        m_dataOffset = 0;
        source.seek(-TrailerSize, SeekOrigin::End);
        std::uint8_t trailer[3];
        if (readFully(source, trailer, sizeof trailer) != sizeof trailer) {
            NR_THROW(InvalidFormatException, "not found mp3 tag.");
        }
        if (std::memcmp(trailer, "TAG", 3) == 0) {
            m_sourceDataSize -= static_cast<std::uint32_t>(TrailerSize);
        }
    }
    source.seek(0, SeekOrigin::Begin);
}

bool Mp3Decoder::findFirstFrame(
    Stream& source, std::uint64_t begin, std::uint64_t size, Sys::Mp3FrameHeader& first)
{
    source.seek(static_cast<std::int64_t>(begin), SeekOrigin::Begin);
    Sys::Mp3FrameScanner scanner;
    std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min<std::uint64_t>(size, ScanPieceSize)));
    std::uint64_t left = std::min<std::uint64_t>(size, FrameSearchLimit + ConfirmationBytes);
    bool atEnd = size <= FrameSearchLimit + ConfirmationBytes;
    while (left != 0 && scanner.frames() == 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, piece.size()));
        const std::size_t got = readFully(source, piece.data(), want);
        scanner.feed(piece.data(), got);
        left -= got;
        if (got < want) {
            // The stream holds less than its length said: its end is here.
            atEnd = true;
            break;
        }
    }
    if (scanner.frames() == 0 && atEnd) {
        scanner.finish();
    }
    if (scanner.frames() == 0 || *scanner.firstFrameOffset() >= FrameSearchLimit) {
        return false;
    }
    first = *scanner.reference();
    return true;
}

void Mp3Decoder::parseFrameHeader(Stream& source)
{
    // The first frame confirmed by the two after it describes the stream:
    // four stray bytes that look like a header (after a tag, in junk before
    // the stream) describe nothing.
    Sys::Mp3FrameHeader header;
    if (findFirstFrame(source, m_dataOffset, m_sourceDataSize, header)) {
        m_sourceFormat = header.sourceFormat();
        return;
    }

    // No frame is confirmed, so the data holds no stream. Its first frame
    // sync says whether it is MPEG audio of another layer.
    source.seek(static_cast<std::int64_t>(m_dataOffset), SeekOrigin::Begin);
    std::vector<std::uint8_t> window(ScanPieceSize);
    std::uint64_t searched = 0;
    std::size_t filled = 0;
    const std::uint8_t* sync = nullptr;
    while (searched < FrameSearchLimit) {
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>(window.size() - filled, FrameSearchLimit - searched));
        const std::size_t got = readFully(source, window.data() + filled, want);
        filled += got;
        searched += got;
        for (std::size_t i = 0; i + 4 <= filled && sync == nullptr; ++i) {
            if (window[i] == 0xFF && (window[i + 1] & 0xE0) == 0xE0) {
                sync = window.data() + i;
            }
        }
        if (sync != nullptr || got < want || filled < 4) {
            break;
        }
        // Keep the last three bytes: a header may start there.
        std::copy(window.begin() + static_cast<std::ptrdiff_t>(filled - 3),
            window.begin() + static_cast<std::ptrdiff_t>(filled), window.begin());
        filled = 3;
    }
    // MPEG-1 or MPEG-2 (version bits 3 or 2) of a layer other than III.
    if (sync != nullptr && ((sync[1] >> 3) & 3) >= 2 && (sync[1] >> 1 & 0x03) != 1) {
        NR_THROW(InvalidFormatException, "( ( data[1] >> 1 & 0x03 ) != 1 )");
    }
    // No sync at all, MPEG-2.5 or the reserved version, the reserved
    // sampling rate, free format, the forbidden bitrate index, or stray
    // headers that no frame follows.
    NR_THROW(InvalidFormatException, "not found mp3 frame header.");
}

void Mp3Decoder::scanData(Stream& source)
{
    source.seek(static_cast<std::int64_t>(m_dataOffset), SeekOrigin::Begin);
    std::vector<std::uint8_t> piece(ScanPieceSize);
    std::uint32_t left = m_sourceDataSize;
    while (left != 0) {
        const std::size_t got = readFully(source, piece.data(), std::min<std::size_t>(left, piece.size()));
        if (got == 0) {
            break;
        }
        checkConverter(m_converter->scanSource(piece.data(), got));
        left -= static_cast<std::uint32_t>(got);
    }
    // A stream that holds less than its length said is sized by what it holds.
    m_sourceDataSize -= left;
}

void Mp3Decoder::fillOnMemoryBuffer()
{
    Threading::MutexScopedLock lock(m_mutex);
    if (m_onMemoryPcm || !m_source || !m_converter) {
        return;
    }
    std::uint32_t size = 0;
    checkConverter(m_converter->size(m_sourceDataSize, Mp3Converter::SizeOf::DestinationForSource, size));
    std::unique_ptr<std::uint8_t[]> pcm = allocateOnMemoryPcm(size);
    std::unique_ptr<std::uint8_t[]> data(
        new (MemoryFlag::Engine) std::uint8_t[std::max<std::uint32_t>(m_sourceDataSize, 1)]);
    m_source->seek(static_cast<std::int64_t>(m_dataOffset), SeekOrigin::Begin);
    if (readFully(*m_source, data.get(), m_sourceDataSize) != m_sourceDataSize) {
        NR_THROW(InvalidFormatException);
    }

    Mp3Converter::Buffer conversion;
    conversion.source = data.get();
    conversion.sourceLength = m_sourceDataSize;
    conversion.destination = pcm.get();
    conversion.destinationLength = size;
    // Streaming reads may have left the converter anywhere: the whole
    // decode starts afresh, and so does the next streaming read.
    checkConverter(m_converter->convert(conversion, Mp3Converter::StartFlag | Mp3Converter::EndFlag));
    m_conversionStarts = true;
    m_onMemoryPcmSize = conversion.destinationUsed;
    // The source stays attached, so that another sound on the same data can
    // still stream it.
    m_onMemoryPcm = std::move(pcm);
}

void Mp3Decoder::readPcm(std::uint32_t position, void* buffer, std::uint32_t bufferSize,
    std::uint32_t* sourceRead, std::uint32_t* pcmWritten)
{
    if (!m_source || !m_converter) {
        NR_THROW(InvalidOperationException);
    }
    Threading::MutexScopedLock lock(m_mutex);
    if (buffer != nullptr && bufferSize != 0) {
        std::memset(buffer, 0, bufferSize);
    }
    // Reads stop at the end of the MP3 data: a trailing tag is no audio.
    std::uint32_t count = 0;
    if (position < m_sourceDataSize) {
        m_source->seek(static_cast<std::int64_t>(m_dataOffset + position), SeekOrigin::Begin);
        const std::uint32_t want =
            std::min(static_cast<std::uint32_t>(m_sourcePiece.getSize()), m_sourceDataSize - position);
        count = static_cast<std::uint32_t>(readFully(*m_source, m_sourcePiece.getData(), want));
    }

    Mp3Converter::Buffer conversion;
    conversion.source = m_sourcePiece.getConstData();
    conversion.sourceLength = count;
    conversion.destination = buffer;
    conversion.destinationLength = buffer != nullptr ? bufferSize : 0;
    unsigned flags = m_conversionStarts ? Mp3Converter::StartFlag : Mp3Converter::BlockAlignFlag;
    if (position + count >= m_sourceDataSize) {
        // The last frame may have nothing after it to confirm it.
        flags |= Mp3Converter::EndFlag;
    }
    m_conversionStarts = false;
    checkConverter(m_converter->convert(conversion, flags));
    if (sourceRead) {
        *sourceRead = conversion.sourceUsed;
    }
    if (pcmWritten) {
        *pcmWritten = conversion.destinationUsed;
    }
}

void Mp3Decoder::resetDecoder()
{
    Threading::MutexScopedLock lock(m_mutex);
    m_conversionStarts = true;
}

} // namespace Nerova
