// Ogg Vorbis fixtures through libvorbisenc.
#include "AudioFixtures.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <stdexcept>

namespace Nerova::Fixtures {

namespace {

// Encodes a Signal to Ogg Vorbis and helps tests find and re-sign pages in the result. In makeOgg,
// samples pass through analysis, bitrate management and the Ogg stream, which groups packets into
// pages that are appended to the output. oggPageOffsets walks finished bytes page by page, and
// refreshOggChecksums builds on it to renew checksums after page bytes were edited.
void appendPage(Bytes& out, const ogg_page& page)
{
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

} // namespace

Bytes makeOgg(const Signal& signal, const OggOptions& options)
{
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, signal.channels, static_cast<long>(signal.rate), options.quality) !=
        0) {
        // At this point info is the only structure set up, so it is the only one to clear.
        vorbis_info_clear(&info);
        throw std::runtime_error("vorbisenc refused the format");
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    for (const auto& text : options.comments) {
        vorbis_comment_add(&comment, text.c_str());
    }
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, options.serial);

    Bytes out;
    ogg_page page;
    ogg_packet packet;
    {
        ogg_packet header, commentHeader, codeHeader;
        // A decoder needs these three packets first and in this order: identification, comments,
        // codebooks.
        vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
        ogg_stream_packetin(&stream, &header);
        ogg_stream_packetin(&stream, &commentHeader);
        ogg_stream_packetin(&stream, &codeHeader);
        // The audio starts on a page of its own, as the format asks.
        while (ogg_stream_flush(&stream, &page) != 0) {
            appendPage(out, page);
        }
    }

    const size_t frames = signal.frames();
    size_t done = 0;
    bool ended = false;
    while (!ended) {
        // Becomes 0 once all frames are handed over, and at once for an empty signal.
        const size_t chunk = std::min<size_t>(4096, frames - done);
        if (chunk == 0) {
            // Writing 0 samples marks the end of input, which lets the encoder flag its last
            // packet as end of stream.
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(chunk));
            for (size_t i = 0; i < chunk; ++i) {
                for (uint16_t c = 0; c < signal.channels; ++c) {
                    buffer[c][i] = signal.samples[(done + i) * signal.channels + c];
                }
            }
            vorbis_analysis_wrote(&dsp, static_cast<int>(chunk));
            done += chunk;
        }
        // One write can yield no block or several, so everything ready is drained before more
        // samples go in.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    appendPage(out, page);
                    if (ogg_page_eos(&page) != 0) {
                        ended = true;
                    }
                }
            }
        }
        if (chunk == 0) {
            // pageout holds back a page that is not full yet; flush forces the remainder out.
            while (ogg_stream_flush(&stream, &page) != 0) {
                appendPage(out, page);
            }
            ended = true;
        }
    }

    // Teardown runs in reverse order of setup, because dsp refers to info until it is cleared.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

std::vector<size_t> oggPageOffsets(const Bytes& ogg)
{
    // A page is its 27-byte header, the segment table and the body whose
    // size the table gives.
    std::vector<size_t> pages;
    size_t at = 0;
    while (at + 27 <= ogg.size() && std::equal(ogg.begin() + at, ogg.begin() + at + 4, "OggS")) {
        const size_t segments = ogg[at + 26];
        if (at + 27 + segments > ogg.size()) {
            break;
        }
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i) {
            // Each table entry is 0 to 255, and a longer packet spans several: 300 bytes are
            // stored as 255 and 45.
            body += ogg[at + 27 + i];
        }
        // The page is recorded even if its body runs past the end of the data; the loop then
        // stops.
        pages.push_back(at);
        at += 27 + segments + body;
    }
    return pages;
}

void refreshOggChecksums(Bytes& ogg)
{
    for (const size_t at : oggPageOffsets(ogg)) {
        const size_t segments = ogg[at + 26];
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i) {
            body += ogg[at + 27 + i];
        }
        ogg_page page;
        // The page points into the caller's bytes, so the new checksum is written in place. libogg
        // zeroes the old checksum field before computing.
        page.header = ogg.data() + at;
        page.header_len = static_cast<long>(27 + segments);
        page.body = ogg.data() + at + 27 + segments;
        // Limits a cut-off last page to the bytes that exist.
        page.body_len = static_cast<long>(std::min(body, ogg.size() - at - 27 - segments));
        ogg_page_checksum_set(&page);
    }
}

std::vector<std::string> loopComments(uint32_t start, uint32_t length, char separator)
{
    return {std::string("LOOPSTART") + separator + std::to_string(start),
        std::string("LOOPLENGTH") + separator + std::to_string(length)};
}

} // namespace Nerova::Fixtures
