#include "OggChainWalk.h"

#include "DecoderSupport.h"
#include "VorbisSetupChecker.h"

#include <Nerova/Base/Exception.h>
#include <Nerova/IO/Stream.h>

#include <algorithm>
#include <cstring>

namespace Nerova {

namespace {

// Bytes read from the source at a time.
constexpr long PieceSize = 64 * 1024;

// What vorbisfile may keep of all the links it opens: their headers, and
// the decoders of their codebooks, which the library builds when it first
// decodes a link and keeps until the file is closed. A real link takes some
// tens of kilobytes of each, so this is a chain of hundreds of links; small
// links whose headers ask for the largest records add up far beyond it.
constexpr std::uint64_t MaxHeaderMemory = std::uint64_t{64} << 20;

} // namespace

// A logical stream of the link being walked: its packets in order and, for
// the Vorbis stream that vorbisfile plays, the checker of its headers and
// what its audio packets decode to.
class OggChainWalk::LogicalStream {
public:
    explicit LogicalStream(int serial) : m_serial(serial)
    {
        if (ogg_stream_init(&m_state, serial) != 0) {
            NR_THROW(OutOfMemoryException);
        }
    }
    ~LogicalStream() { ogg_stream_clear(&m_state); }
    LogicalStream(const LogicalStream&) = delete;
    LogicalStream& operator=(const LogicalStream&) = delete;

    int serial() const { return m_serial; }
    bool isPlayed() const { return m_played; }
    std::uint32_t packets() const { return m_packets; }
    std::uint64_t samples() const { return m_samples; }
    const VorbisSetupChecker& checker() const { return m_checker; }

    /// Takes the page's packets. On the stream's first page, `mayPlay` says
    /// whether the link has no Vorbis stream yet: vorbisfile plays the
    /// first stream whose first page completes a Vorbis identification
    /// header, and only that one.
    void takePage(ogg_page& page, bool first, bool mayPlay)
    {
        if (ogg_page_version(&page) != 0) {
            return; // no page of the format: libogg passes over it
        }
        if (ogg_stream_pagein(&m_state, &page) != 0) {
            // The page is the stream's and of the format: only growing
            // the stream's buffers can fail.
            NR_THROW(OutOfMemoryException);
        }
        ogg_packet packet;
        int result;
        while ((result = ogg_stream_packetout(&m_state, &packet)) != 0) {
            if (result < 0) {
                // A gap in the data. Among the headers it leaves a stream
                // that no decoder can set itself up for.
                if (m_played && m_packets < 3) {
                    NR_THROW(InvalidFormatException, "ogg stream is invalid. a header packet is missing");
                }
                continue;
            }
            if (m_packets == 0 && first && mayPlay) {
                m_played = isIdentification(packet);
            }
            takePacket(packet);
        }
    }

private:
    static bool isIdentification(const ogg_packet& packet)
    {
        return packet.bytes >= 7 && packet.packet[0] == 1 && std::memcmp(packet.packet + 1, "vorbis", 6) == 0;
    }

    // Checks the headers; counts an audio packet's samples. Each block but
    // the first completes the overlap with the block before it: half of
    // each of the two blocks, so the sum is what decoding can ever yield.
    void takePacket(const ogg_packet& packet)
    {
        const std::uint32_t index = m_packets++;
        if (!m_played) {
            return;
        }
        const auto* data = packet.packet;
        const auto size = static_cast<std::size_t>(std::max<long>(packet.bytes, 0));
        if (index == 0) {
            m_checker.checkIdentification(data, size);
        } else if (index == 1) {
            m_checker.checkComment(data, size);
        } else if (index == 2) {
            m_checker.checkSetup(data, size);
        } else if (const std::uint32_t block = m_checker.blockSizeOf(data, size); block != 0) {
            if (m_previousBlock != 0) {
                m_samples += m_previousBlock / 4 + block / 4;
            }
            m_previousBlock = block;
        }
    }

    int m_serial;
    ogg_stream_state m_state;
    std::uint32_t m_packets = 0;
    bool m_played = false;
    VorbisSetupChecker m_checker;
    std::uint32_t m_previousBlock = 0;
    std::uint64_t m_samples = 0;
};

// The link being walked: the streams its first pages begin.
struct OggChainWalk::OpenLink {
    std::int64_t begin = 0;
    // Still on the link's first pages, where its streams begin.
    bool beginning = true;
    std::vector<std::unique_ptr<LogicalStream>> streams;
    LogicalStream* played = nullptr;
};

OggChainWalk::OggChainWalk() = default;

OggChainWalk::~OggChainWalk() = default;

OggChainWalk::Sound OggChainWalk::walk(Stream& source)
{
    m_links.clear();
    m_serials.clear();
    m_open.reset();
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    std::int64_t offset = 0;
    try {
        for (;;) {
            char* buffer = ogg_sync_buffer(&sync, PieceSize);
            if (buffer == nullptr) {
                NR_THROW(OutOfMemoryException);
            }
            const std::size_t got = DecoderSupport::readFully(source, buffer, PieceSize);
            ogg_sync_wrote(&sync, static_cast<long>(got));
            ogg_page page;
            int result;
            while ((result = ogg_sync_pageout(&sync, &page)) != 0) {
                if (result < 0) {
                    offset -= result; // bytes skipped up to the next page
                    continue;
                }
                takePage(page, offset);
                offset += page.header_len + page.body_len;
            }
            if (got == 0) {
                break;
            }
        }
        finishLink();
    } catch (...) {
        ogg_sync_clear(&sync);
        throw;
    }
    ogg_sync_clear(&sync);

    Sound sound;
    sound.end = source.getLength();
    sound.linkWithoutVorbis =
        std::any_of(m_links.begin(), m_links.end(), [](const Link& link) { return !link.vorbis; });
    std::uint64_t headerMemory = 0;
    std::uint64_t decoderMemory = 0;
    for (const Link& link : m_links) {
        if (link.rate != m_links.front().rate || link.channels != m_links.front().channels ||
            link.reusesSerial) {
            sound.end = link.begin;
            break;
        }
        headerMemory += link.headerMemory + link.codebookDecoderMemory;
        if (headerMemory > MaxHeaderMemory) {
            NR_THROW(InvalidFormatException,
                "ogg stream is invalid. the headers of its first %u links take more than %u bytes",
                unsigned{sound.links + 1}, static_cast<unsigned>(MaxHeaderMemory));
        }
        ++sound.links;
        sound.samples += link.samples;
        decoderMemory = std::max(decoderMemory, link.decoderMemory - link.codebookDecoderMemory);
    }
    sound.libraryMemory = headerMemory + decoderMemory;
    return sound;
}

void OggChainWalk::takePage(ogg_page& page, std::int64_t offset)
{
    const int serial = ogg_page_serialno(&page);
    const bool begins = ogg_page_bos(&page) != 0;
    if (begins && (!m_open || !m_open->beginning)) {
        // A stream begins after the first pages of the link: a new link.
        finishLink();
        m_open = std::make_unique<OpenLink>();
        m_open->begin = offset;
    }
    if (!m_open) {
        return; // pages before the first stream begins belong to nothing
    }
    m_open->beginning = m_open->beginning && begins;
    auto& streams = m_open->streams;
    auto found = std::find_if(
        streams.begin(), streams.end(), [&](const auto& stream) { return stream->serial() == serial; });
    if (begins) {
        if (found != streams.end()) {
            // vorbisfile refuses a link that begins one serial twice.
            NR_THROW(
                InvalidFormatException, "ogg stream is invalid. a link begins the stream %d twice", serial);
        }
        streams.push_back(std::make_unique<LogicalStream>(serial));
        found = streams.end() - 1;
    } else if (found == streams.end()) {
        return; // a stream whose beginning is missing has no headers to decode by
    }
    LogicalStream& stream = **found;
    stream.takePage(page, begins, m_open->played == nullptr);
    if (stream.isPlayed()) {
        m_open->played = &stream;
    }
}

void OggChainWalk::finishLink()
{
    if (!m_open) {
        return;
    }
    const LogicalStream* played = m_open->played;
    Link link;
    link.begin = m_open->begin;
    for (const auto& stream : m_open->streams) {
        link.reusesSerial = link.reusesSerial ||
            std::find(m_serials.begin(), m_serials.end(), stream->serial()) != m_serials.end();
    }
    for (const auto& stream : m_open->streams) {
        m_serials.push_back(stream->serial());
    }
    if (played == nullptr) {
        link.vorbis = false;
        m_links.push_back(link);
        m_open.reset();
        return;
    }
    // A Vorbis stream that ends inside its headers cannot be set up for;
    // vorbisfile refuses it only after it has read the rest.
    if (played->packets() < 3) {
        NR_THROW(InvalidFormatException, "ogg stream is invalid. the headers end after %u packets",
            unsigned{played->packets()});
    }
    link.rate = played->checker().getRate();
    link.channels = played->checker().getChannels();
    link.samples = played->samples();
    link.headerMemory = played->checker().getHeaderMemory();
    link.decoderMemory = played->checker().getDecoderMemory();
    link.codebookDecoderMemory = played->checker().getCodebookDecoderMemory();
    m_links.push_back(link);
    m_open.reset();
}

} // namespace Nerova
