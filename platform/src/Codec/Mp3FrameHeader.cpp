#include <NerovaSys/Codec/Mp3FrameHeader.h>

#include <cstring>

namespace Nerova::Sys {

namespace {

// Layer III bitrates in kbit/s by bitrate index; 0 marks free format (index 0)
// and the forbidden index 15.
constexpr uint32_t Mpeg1Bitrates[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
constexpr uint32_t Mpeg2Bitrates[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};

// Sampling rates by rate index; index 3 is reserved.
constexpr uint32_t Mpeg1Rates[3] = {44100, 48000, 32000};
constexpr uint32_t Mpeg2Rates[3] = {22050, 24000, 16000};

// The two rate tables share no value, so a rate alone settles the version; 0 means neither table
// has it.
int versionOfRate(uint32_t rate)
{
    for (uint32_t r : Mpeg1Rates) {
        if (r == rate) {
            return 1;
        }
    }
    for (uint32_t r : Mpeg2Rates) {
        if (r == rate) {
            return 2;
        }
    }
    return 0;
}

// Headers after a frame found out of sync that must agree with it before
// it is taken. One header that happens to agree a frame length on is no
// rare accident in junk (two stray headers a frame apart, or one whose
// length lands on a real frame of another stream), two in a row are.
constexpr int ConfirmingHeaders = 2;

enum class Confirmation { Confirmed, Refuted, Undecided };

// Whether the frames after the `frame` at the start of [data, data + size)
// confirm it: the next ConfirmingHeaders headers belong to its stream, or
// an ID3v1 tag (which ends MPEG audio data) or the end of the data comes
// first. Undecided when the block ends before that is known.
Confirmation confirmation(const uint8_t* data, size_t size, const Mp3FrameHeader& frame, bool atEnd)
{
    size_t at = frame.frameBytes();
    for (int agreed = 0; agreed < ConfirmingHeaders; ++agreed) {
        if (size < at + Mp3FrameHeader::Size) {
            if (!atEnd) {
                return Confirmation::Undecided;
            }
            // The data ends: with too few bytes left for a header after a
            // whole frame, the frames so far are its last ones.
            return agreed > 0 || size >= at ? Confirmation::Confirmed : Confirmation::Refuted;
        }
        Mp3FrameHeader next;
        if (std::memcmp(data + at, "TAG", 3) == 0) {
            return Confirmation::Confirmed;
        }
        if (!Mp3FrameHeader::parse(data + at, next) || !next.sameStream(frame)) {
            return Confirmation::Refuted;
        }
        at += next.frameBytes();
    }
    return Confirmation::Confirmed;
}

} // namespace

// Reads up to four bytes at b without a length check, and writes header only once every check has
// passed. The bytes FF FB 90 00 give version bits 3, layer bits 1, bitrate index 9 (128 kbit/s),
// rate index 0 (44100 Hz), no padding and two channels.
bool Mp3FrameHeader::parse(const uint8_t* b, Mp3FrameHeader& header)
{
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) {
        return false;
    }
    const int versionBits = (b[1] >> 3) & 3;
    const int layerBits = (b[1] >> 1) & 3;
    const int bitrateIndex = b[2] >> 4;
    const int rateIndex = (b[2] >> 2) & 3;
    if (layerBits != 1 || rateIndex == 3) {
        return false;
    }
    int version;
    if (versionBits == 3) {
        version = 1;
    } else if (versionBits == 2) {
        version = 2;
    } else {
        return false;
    }
    const uint32_t bitrate = version == 1 ? Mpeg1Bitrates[bitrateIndex] : Mpeg2Bitrates[bitrateIndex];
    if (bitrate == 0) {
        return false;
    }
    header.m_version = version;
    header.m_bitrateKbps = bitrate;
    header.m_sampleRate = version == 1 ? Mpeg1Rates[rateIndex] : Mpeg2Rates[rateIndex];
    header.m_channels = (b[3] >> 6) == 3 ? 1 : 2;
    header.m_padding = ((b[2] >> 1) & 1) != 0;
    return true;
}

Mp3FrameHeader::Search Mp3FrameHeader::find(const uint8_t* data, size_t size, const Mp3FrameHeader* reference,
    Context context, size_t& offset, Mp3FrameHeader& header)
{
    if (size < Size) {
        offset = 0;
        return Search::None;
    }
    const size_t lastStart = size - Size;
    for (size_t i = 0; i <= lastStart; ++i) {
        const void* sync = std::memchr(data + i, 0xFF, lastStart + 1 - i);
        if (sync == nullptr) {
            break;
        }
        i = static_cast<size_t>(static_cast<const uint8_t*>(sync) - data);
        Mp3FrameHeader candidate;
        if (!parse(data + i, candidate) || (reference != nullptr && !candidate.sameStream(*reference))) {
            continue;
        }
        const size_t left = size - i;
        offset = i;
        header = candidate;
        if (context.inSync && i == 0) {
            return left >= candidate.frameBytes() ? Search::Found : Search::Partial;
        }
        switch (confirmation(data + i, left, candidate, context.atEnd)) {
        case Confirmation::Confirmed:
            return Search::Found;
        case Confirmation::Undecided:
            // What confirms the frame lies beyond the block.
            return Search::Partial;
        case Confirmation::Refuted:
            break;
        }
    }
    offset = size - (Size - 1);
    return Search::None;
}

bool Mp3FrameHeader::sameStream(const Mp3FrameHeader& other) const
{
    // Bitrate and padding are left out because they may change between frames of one stream.
    return m_version == other.m_version && m_sampleRate == other.m_sampleRate &&
        m_channels == other.m_channels;
}

uint32_t Mp3FrameHeader::frameBytes() const
{
    // 1152 samples per MPEG-1 frame and 576 per MPEG-2 frame: bytes are
    // samples / 8 × bitrate / rate.
    const uint32_t factor = m_version == 1 ? 144000 : 72000;
    // At 128 kbit/s and 44100 Hz this gives 144000 × 128 / 44100 = 417, or 418 with padding.
    return factor * m_bitrateKbps / m_sampleRate + (m_padding ? 1 : 0);
}

uint32_t Mp3FrameHeader::samplesPerFrame() const { return m_version == 1 ? 1152 : 576; }

Mp3SourceFormat Mp3FrameHeader::sourceFormat() const
{
    Mp3SourceFormat f;
    f.formatTag = Mp3FormatTag;
    f.channels = m_channels;
    f.samplesPerSec = m_sampleRate;
    f.avgBytesPerSec = m_bitrateKbps * 1000 / 8;
    f.blockAlign = 1;
    f.bitsPerSample = 0;
    f.extraSize = 12;
    f.id = 1;
    f.flags = m_padding ? 1 : 2;
    f.blockSize = static_cast<uint16_t>((m_bitrateKbps * 1152000 / m_sampleRate) / 8 + (m_padding ? 1 : 0));
    f.framesPerBlock = 1;
    f.codecDelay = 1393;
    return f;
}

bool Mp3FrameHeader::fromSourceFormat(const Mp3SourceFormat& format, Mp3FrameHeader& header)
{
    const int version = versionOfRate(format.samplesPerSec);
    // The product needs 64 bits to avoid overflow; 16000 bytes per second give 128 kbit/s, and any
    // fraction is dropped.
    const uint64_t kbps = uint64_t{format.avgBytesPerSec} * 8 / 1000;
    if (format.formatTag != Mp3FormatTag || version == 0 || (format.channels != 1 && format.channels != 2) ||
        kbps == 0 || kbps > 320) {
        return false;
    }
    header.m_version = version;
    header.m_bitrateKbps = static_cast<uint32_t>(kbps);
    header.m_sampleRate = format.samplesPerSec;
    header.m_channels = format.channels;
    header.m_padding = false;
    return true;
}

} // namespace Nerova::Sys
