#include <NerovaSys/Codec/Mp3Converter.h>

#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

namespace Nerova::Sys {

namespace {

void initialiseLibrary()
{
    // Needed by older library versions, harmless in newer ones; once per process.
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

int toUint32(uint64_t value, uint32_t& out)
{
    if (value > std::numeric_limits<uint32_t>::max()) {
        return Mp3Converter::SizeOverflow;
    }
    out = static_cast<uint32_t>(value);
    return Mp3Converter::Ok;
}

} // namespace

int Mp3Converter::suggestFormat(const Mp3SourceFormat& source, Mp3PcmFormat& suggested)
{
    Mp3FrameHeader reference;
    if (!Mp3FrameHeader::fromSourceFormat(source, reference)) {
        return InvalidArgument;
    }
    suggested.formatTag = PcmFormatTag;
    suggested.channels = source.channels;
    suggested.samplesPerSec = source.samplesPerSec;
    suggested.bitsPerSample = 16;
    suggested.blockAlign = static_cast<uint16_t>(source.channels * 2);
    suggested.avgBytesPerSec = source.samplesPerSec * suggested.blockAlign;
    suggested.extraSize = 0;
    return Ok;
}

Mp3Converter::Mp3Converter() = default;

Mp3Converter::~Mp3Converter() { close(); }

int Mp3Converter::open(const Mp3SourceFormat& source, const Mp3PcmFormat& target)
{
    close();
    Mp3PcmFormat suggested;
    if (const int rc = suggestFormat(source, suggested); rc != Ok) {
        return rc;
    }
    if (target.formatTag != suggested.formatTag || target.channels != suggested.channels ||
        target.samplesPerSec != suggested.samplesPerSec || target.bitsPerSample != suggested.bitsPerSample ||
        target.blockAlign != suggested.blockAlign) {
        return NotPossible;
    }
    Mp3FrameHeader::fromSourceFormat(source, m_reference);

    initialiseLibrary();
    int error = MPG123_OK;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    if (handle == nullptr) {
        return DecoderFailure;
    }
    // Every frame is decoded as audio, the Xing/Info frame included, and nothing
    // is trimmed for gapless playback: the output is then exactly frames ×
    // samples per frame, the size the scan promises. No read-ahead: a whole
    // frame fed gives its samples at once instead of waiting for the next header.
    const long addFlags = MPG123_QUIET | MPG123_IGNORE_INFOFRAME | MPG123_NO_READAHEAD | MPG123_SKIP_ID3V2;
    const bool configured = mpg123_param(handle, MPG123_ADD_FLAGS, addFlags, 0) == MPG123_OK &&
        mpg123_param(handle, MPG123_REMOVE_FLAGS, MPG123_GAPLESS | MPG123_AUTO_RESAMPLE, 0) == MPG123_OK &&
        mpg123_format_none(handle) == MPG123_OK &&
        mpg123_format(handle, static_cast<long>(source.samplesPerSec),
            source.channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_SIGNED_16) == MPG123_OK &&
        mpg123_open_feed(handle) == MPG123_OK;
    if (!configured) {
        mpg123_delete(handle);
        return DecoderFailure;
    }
    m_handle = handle;
    m_pcmBytesPerFrame = m_reference.samplesPerFrame() * source.channels * 2;
    m_secondBytes = source.avgBytesPerSec;
    m_scanner.reset();
    m_inSync = false;
    return Ok;
}

int Mp3Converter::scanSource(const void* data, size_t size)
{
    if (m_handle == nullptr) {
        return NotOpen;
    }
    if (data == nullptr && size != 0) {
        return InvalidArgument;
    }
    if (!m_scanner) {
        // The window is one second of data at the record's rate: the piece a
        // streaming reader converts at a time, so its PCM size can be exact.
        m_scanner = std::make_unique<Mp3FrameScanner>(m_reference, m_secondBytes);
    }
    m_scanner->feed(data, size);
    return Ok;
}

uint64_t Mp3Converter::scannedFrames() const
{
    return m_scanner ? m_scanner->frames() + m_scanner->pendingFrames() : 0;
}

int Mp3Converter::size(uint32_t input, SizeOf direction, uint32_t& output) const
{
    if (m_handle == nullptr) {
        return NotOpen;
    }
    if (direction == SizeOf::DestinationForSource) {
        uint64_t frames;
        if (m_scanner && input == m_scanner->bytesFed()) {
            // The data ends with the bytes scanned.
            frames = m_scanner->frames() + m_scanner->pendingFrames();
        } else if (m_scanner && input == m_scanner->windowBytes() && m_scanner->frames() != 0) {
            frames = std::max<uint64_t>(1, m_scanner->maxFramesInWindow());
        } else {
            // No more frames fit in the input than frames of the shortest length.
            uint32_t shortest = m_scanner ? m_scanner->minFrameBytes() : 0;
            if (shortest == 0) {
                shortest = m_reference.frameBytes();
            }
            frames = input / shortest + 1;
        }
        return toUint32(frames * m_pcmBytesPerFrame, output);
    }
    uint32_t longest = m_scanner ? m_scanner->maxFrameBytes() : 0;
    if (longest == 0) {
        longest = m_reference.frameBytes() + 1;
    }
    const uint64_t frames = (uint64_t{input} + m_pcmBytesPerFrame - 1) / m_pcmBytesPerFrame;
    return toUint32(frames * longest, output);
}

int Mp3Converter::convert(Buffer& buffer, unsigned flags)
{
    buffer.sourceUsed = 0;
    buffer.destinationUsed = 0;
    if (m_handle == nullptr) {
        return NotOpen;
    }
    if ((buffer.source == nullptr && buffer.sourceLength != 0) ||
        (buffer.destination == nullptr && buffer.destinationLength != 0)) {
        return InvalidArgument;
    }
    if ((flags & StartFlag) != 0) {
        if (restartDecoder() != Ok) {
            return DecoderFailure;
        }
        // The data's first frame, like any found after junk, must be
        // confirmed by the headers after it.
        m_inSync = false;
    }

    const auto* source = static_cast<const uint8_t*>(buffer.source);
    auto* destination = static_cast<uint8_t*>(buffer.destination);
    const size_t length = buffer.sourceLength;
    bool atEnd = (flags & EndFlag) != 0;
    bool inSync = m_inSync;
    size_t used = 0;
    size_t written = 0;
    bool destinationFull = false;
    // The call is all there is to decide the frame at its start by.
    bool decideHere = false;
    while (used < length) {
        size_t offset = 0;
        Mp3FrameHeader header;
        const auto found = Mp3FrameHeader::find(
            source + used, length - used, &m_reference, {inSync, atEnd || decideHere}, offset, header);
        if (found != Mp3FrameHeader::Search::Found) {
            if (found == Mp3FrameHeader::Search::Partial && offset == 0 && used == 0 && !atEnd &&
                !decideHere) {
                // The call holds nothing but a frame that the bytes after it
                // would have to complete or confirm: decide it by what the
                // call holds, as at the end of the data (a whole frame that
                // the headers in the call agree with is taken).
                decideHere = true;
                continue;
            }
            inSync = inSync && offset == 0;
            // Junk up to `offset` is used; a frame cut short or not confirmed
            // yet (or the last bytes that may begin a header) waits for the
            // next call. At the end of the data, or when that is all the call
            // was given, it is the truncated end: use it up, so that a caller
            // reading to the end always gets there.
            used = (atEnd || decideHere || (offset == 0 && used == 0)) ? length : used + offset;
            break;
        }
        decideHere = false;
        if (written + m_pcmBytesPerFrame > buffer.destinationLength) {
            // The frame is accepted: the next call starts with it, in sync.
            used += offset;
            inSync = true;
            destinationFull = true;
            break;
        }
        decodeFrame(source + used + offset, header.frameBytes(), destination + written);
        written += m_pcmBytesPerFrame;
        used += offset + header.frameBytes();
        inSync = true;
    }
    if (atEnd && !destinationFull) {
        used = length;
    }
    if (used == 0 && length != 0) {
        return DestinationTooSmall;
    }
    m_inSync = inSync;
    buffer.sourceUsed = static_cast<uint32_t>(used);
    buffer.destinationUsed = static_cast<uint32_t>(written);
    return Ok;
}

uint32_t Mp3Converter::longestFrameBytes() const
{
    if (m_handle == nullptr) {
        return 0;
    }
    // 320 kbit/s for MPEG-1, 160 kbit/s for MPEG-2, with the padding byte.
    const bool mpeg1 = m_reference.mpegVersion() == 1;
    return (mpeg1 ? 144000u * 320u : 72000u * 160u) / m_reference.sampleRate() + 1;
}

void Mp3Converter::close()
{
    if (m_handle != nullptr) {
        mpg123_delete(m_handle);
        m_handle = nullptr;
    }
    m_scanner.reset();
    m_pcmBytesPerFrame = 0;
    m_inSync = false;
}

int Mp3Converter::restartDecoder()
{
    // Opening the feed again drops the bit reservoir and the filter history.
    return mpg123_open_feed(m_handle) == MPG123_OK ? Ok : DecoderFailure;
}

void Mp3Converter::decodeFrame(const uint8_t* frame, size_t length, uint8_t* out)
{
    size_t filled = 0;
    bool failed = mpg123_feed(m_handle, frame, length) != MPG123_OK;
    // One frame in gives at most one frame out; the bound only guards against a
    // decoder that keeps reporting a new format.
    for (int step = 0; !failed && step < 4; ++step) {
        off_t frameNumber = 0;
        unsigned char* audio = nullptr;
        size_t bytes = 0;
        const int rc = mpg123_decode_frame(m_handle, &frameNumber, &audio, &bytes);
        if (rc == MPG123_NEED_MORE) {
            break;
        }
        if (rc == MPG123_NEW_FORMAT) {
            continue;
        }
        if (rc != MPG123_OK) {
            failed = true;
            break;
        }
        const size_t take = std::min(bytes, size_t{m_pcmBytesPerFrame} - filled);
        if (audio != nullptr && take != 0) {
            std::memcpy(out + filled, audio, take);
            filled += take;
        }
    }
    if (failed) {
        // A frame the decoder refuses leaves it in an unknown state: start afresh
        // with the next frame.
        restartDecoder();
    }
    // A frame that decoded to less (refused, or waiting on a missing bit
    // reservoir) still stands for its length of sound: silence.
    std::memset(out + filled, 0, m_pcmBytesPerFrame - filled);
}

} // namespace Nerova::Sys
