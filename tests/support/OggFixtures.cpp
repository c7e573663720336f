// Ogg Vorbis fixtures through libvorbisenc.
#include "AudioFixtures.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Nerova::Fixtures {

namespace {

// The page points into memory that libogg reuses on later calls for the stream, so its bytes are
// copied at once.
void appendPage(Bytes& out, const ogg_page& page)
{
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

// The bit packing of the Vorbis headers: least significant bit first.
class BitReader {
public:
    // Keeps a reference, so the data must outlive the reader.
    explicit BitReader(const Bytes& data, size_t firstByte) : m_data(data), m_position(firstByte * 8) { }

    // Takes up to 32 bits; the first bit read becomes the lowest of the result. A count of 0 reads
    // nothing and gives 0.
    uint32_t read(uint32_t count)
    {
        uint32_t value = 0;
        for (uint32_t i = 0; i < count; ++i, ++m_position) {
            if (m_position / 8 >= m_data.size()) {
                throw std::runtime_error("the header ends inside a codebook");
            }
            value |= uint32_t(m_data[m_position / 8] >> (m_position % 8) & 1) << i;
        }
        return value;
    }
    // Does not check the end; a read after skipping too far throws.
    void skip(uint64_t count) { m_position += count; }
    uint64_t position() const { return m_position; }

private:
    const Bytes& m_data;
    uint64_t m_position;
};

// The counterpart of BitReader: fills each byte from its lowest bit up, and leaves the unused high
// bits of the last byte zero.
class BitWriter {
public:
    void write(uint64_t value, uint32_t count)
    {
        // As many bits at a time as the last byte has room for.
        while (count > 0) {
            if (m_bits % 8 == 0) {
                m_data.push_back(0);
            }
            const uint32_t room = 8 - static_cast<uint32_t>(m_bits % 8);
            const uint32_t take = std::min(room, count);
            // After write(1, 1), write(3, 4) finds room for 7 bits, takes 4 and shifts them up by
            // 1, which makes the byte 07. Bits of the value above `count` are dropped.
            m_data.back() |= static_cast<uint8_t>((value & ((1u << take) - 1)) << (8 - room));
            value >>= take;
            count -= take;
            m_bits += take;
        }
    }
    // Copies the bits from `first` up to but not including `end`. It goes bit by bit because
    // source and destination need not have the same alignment within a byte.
    void copy(const Bytes& from, uint64_t first, uint64_t end)
    {
        for (uint64_t bit = first; bit < end; ++bit) {
            write(from[bit / 8] >> (bit % 8) & 1, 1);
        }
    }
    // Moves the buffer out but leaves the bit count, so this is the last call on a writer.
    Bytes take() { return std::move(m_data); }

private:
    Bytes m_data;
    uint64_t m_bits = 0;
};

// The number of bits needed to hold the value: 0 gives 0, 7 gives 3 and 8 gives 4.
uint32_t ilog(uint64_t value)
{
    uint32_t bits = 0;
    for (; value != 0; value >>= 1) {
        ++bits;
    }
    return bits;
}

// The largest r with r^dimensions <= entries.
uint64_t latticeValues(uint32_t entries, uint32_t dimensions)
{
    // Stops multiplying as soon as the product passes `entries`, which keeps it from overflowing
    // for large dimensions.
    auto fits = [&](uint64_t r) {
        uint64_t product = 1;
        for (uint32_t i = 0; i < dimensions; ++i) {
            product *= r;
            if (product > entries) {
                return false;
            }
        }
        return true;
    };
    // For 81 entries of 4 dimensions this stops at 3, since 3^4 = 81 fits and 4^4 = 256 does not.
    // Dimensions must be at least 1: with 0 the product stays 1 and the search has no end.
    uint64_t r = 1;
    while (fits(r + 1)) {
        ++r;
    }
    return r;
}

// Reads over one codebook as the format stores it.
void skipCodebook(BitReader& bits)
{
    // The header does not store the size of a codebook, so the way to the next one leads through
    // the fields that decide what follows.
    bits.read(24); // sync
    const uint32_t dimensions = bits.read(16);
    const uint32_t entries = bits.read(24);
    if (bits.read(1) != 0) {
        for (uint32_t entry = 0; entry < entries;) {
            entry += bits.read(ilog(entries - entry));
        }
        bits.read(5);
    } else {
        const bool sparse = bits.read(1) != 0;
        // Each used entry has a 5-bit length. In a sparse book a bit before it tells whether the
        // entry is used, and an unused entry has nothing more.
        for (uint32_t entry = 0; entry < entries; ++entry) {
            if (!sparse || bits.read(1) != 0) {
                bits.read(5);
            }
        }
    }
    const uint32_t lookup = bits.read(4);
    if (lookup == 1 || lookup == 2) {
        // The minimum and the delta, 32 bits each.
        bits.skip(64);
        const uint32_t valueBits = bits.read(4) + 1;
        bits.read(1);
        // Type 1 stores one list of values shared by all dimensions, type 2 a value for each
        // dimension of each entry: 3 against 324 for 81 entries of 4 dimensions. The product is
        // taken in 64 bits, as a 24-bit by a 16-bit number overflows 32.
        bits.skip(
            (lookup == 1 ? latticeValues(entries, dimensions) : uint64_t{entries} * dimensions) * valueBits);
    }
}

// Writes a codebook from its dimensions alone: the code lengths are chosen here to form a complete
// tree, and the lookup values simply count up.
void writeCodebook(BitWriter& out, const VorbisCodebook& book)
{
    out.write(0x564342, 24);
    out.write(book.dimensions, 16);
    out.write(book.entries, 24);
    // Ordered lengths: runs of entries of one length, each one longer. A
    // complete tree of n leaves has 2^d - n of them at depth d - 1 and the
    // rest at depth d (d = ceil(log2 n)); one entry has length 1.
    out.write(1, 1);
    const uint32_t depth = book.entries <= 1 ? 1 : ilog(book.entries - 1);
    // Five entries give depth 3 and 8 - 5 = 3 shallow leaves: three codes of length 2 and two of
    // length 3, which fill the tree (3/4 + 2/8 = 1). Eight entries give no shallow leaves and a
    // first length of 3.
    const uint64_t shallow = book.entries <= 1 ? 0 : (uint64_t{1} << depth) - book.entries;
    const uint32_t firstLength = shallow == 0 ? depth : depth - 1;
    out.write(firstLength - 1, 5);
    uint32_t entry = 0;
    for (uint64_t run : {shallow, uint64_t{book.entries} - shallow}) {
        // With no shallow leaves the first length is already the full depth. A run of zero would
        // raise the length by one, so it must not be written.
        if (run == 0 && firstLength == depth) {
            continue;
        }
        // The field is as wide as the number of entries left requires: for five entries, the run
        // of 3 takes 3 bits and the run of 2 takes 2.
        out.write(run, ilog(book.entries - entry));
        entry += static_cast<uint32_t>(run);
    }
    out.write(book.lookupType, 4);
    if (book.lookupType == 1 || book.lookupType == 2) {
        out.write(0x60000000, 32); // minimum: 0.0 with the exponent bias
        out.write(0x60000000 | 1, 32); // delta
        out.write(book.valueBits - 1, 4);
        out.write(0, 1);
        // A decoder works out this count for itself, so one value more or less would shift
        // everything after the book.
        const uint64_t values = book.lookupType == 1 ? latticeValues(book.entries, book.dimensions)
                                                     : uint64_t{book.entries} * book.dimensions;
        for (uint64_t i = 0; i < values; ++i) {
            // Values wrap at the field width: with 4 bits, the value at index 16 is 0 again.
            out.write(i, book.valueBits);
        }
    }
}

} // namespace

Bytes makeOgg(const Signal& signal, const OggOptions& options)
{
    vorbis_info info;
    vorbis_info_init(&info);
    // On failure just `info` exists yet, so it is all that has to be cleared.
    if (vorbis_encode_init_vbr(&info, signal.channels, static_cast<long>(signal.rate), options.quality) !=
        0) {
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
        // The three headers must enter the stream in this order: identification, comments, setup.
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
        // Once the signal is used up the chunk is 0, which tells the encoder that the input has
        // ended: 10000 frames go in as 4096, 4096, 1808 and then 0. An empty signal starts with
        // the 0.
        const size_t chunk = std::min<size_t>(4096, frames - done);
        if (chunk == 0) {
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(chunk));
            for (size_t i = 0; i < chunk; ++i) {
                for (uint16_t c = 0; c < signal.channels; ++c) {
                    // The signal is interleaved, while the encoder wants one array per channel.
                    buffer[c][i] = signal.samples[(done + i) * signal.channels + c];
                }
            }
            vorbis_analysis_wrote(&dsp, static_cast<int>(chunk));
            done += chunk;
        }
        // One chunk may complete no block or several, so all that are ready are drained before
        // more input goes in.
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
        // After the end of input, whatever is still waiting for a full page is written out, and
        // the loop ends even if no end-of-stream page was seen.
        if (chunk == 0) {
            while (ogg_stream_flush(&stream, &page) != 0) {
                appendPage(out, page);
            }
            ended = true;
        }
    }

    // The reverse of the set-up order: `dsp` refers to `info`, which therefore goes last.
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
    // Stops at the first place where no page begins, so pages after a gap are not listed.
    while (at + 27 <= ogg.size() && std::equal(ogg.begin() + at, ogg.begin() + at + 4, "OggS")) {
        const size_t segments = ogg[at + 26];
        if (at + 27 + segments > ogg.size()) {
            break;
        }
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i) {
            // A body with segments of 255, 255 and 10 is 520 bytes long.
            body += ogg[at + 27 + i];
        }
        // Only the header and the segment table have to be complete. A last page with its body cut
        // short is still listed.
        pages.push_back(at);
        at += 27 + segments + body;
    }
    return pages;
}

// Call this after changing bytes within pages, since readers drop a page whose checksum does not
// match. The segment tables must still be right, because they lead from page to page.
void refreshOggChecksums(Bytes& ogg)
{
    for (const size_t at : oggPageOffsets(ogg)) {
        const size_t segments = ogg[at + 26];
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i) {
            body += ogg[at + 27 + i];
        }
        ogg_page page;
        // The page points into `ogg` itself, so the new checksum is written in place.
        page.header = ogg.data() + at;
        page.header_len = static_cast<long>(27 + segments);
        page.body = ogg.data() + at + 27 + segments;
        // A cut last page is summed over the bytes it has, without reading past the end.
        page.body_len = static_cast<long>(std::min(body, ogg.size() - at - 27 - segments));
        ogg_page_checksum_set(&page);
    }
}

// Start 100, length 200 and '=' give LOOPSTART=100 and LOOPLENGTH=200.
std::vector<std::string> loopComments(uint32_t start, uint32_t length, char separator)
{
    return {std::string("LOOPSTART") + separator + std::to_string(start),
        std::string("LOOPLENGTH") + separator + std::to_string(length)};
}

std::vector<OggPacket> oggPackets(const Bytes& ogg)
{
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(ogg.size()));
    std::copy(ogg.begin(), ogg.end(), buffer);
    ogg_sync_wrote(&sync, static_cast<long>(ogg.size()));
    std::vector<OggPacket> packets;
    ogg_stream_state stream;
    bool started = false;
    ogg_page page;
    // libogg returns 1 for an intact page, 0 when the data is used up and -1 when it had to skip
    // bytes, so reading ends at the first damage.
    while (ogg_sync_pageout(&sync, &page) == 1) {
        if (!started) {
            // The first page decides which logical stream is read; pages with another serial
            // number are refused below and passed over.
            ogg_stream_init(&stream, ogg_page_serialno(&page));
            started = true;
        }
        if (ogg_stream_pagein(&stream, &page) != 0) {
            continue;
        }
        ogg_packet packet;
        while (ogg_stream_packetout(&stream, &packet) == 1) {
            // The packet's memory belongs to the stream, so its bytes are copied. The granule
            // position is -1 except for the last packet completed on a page.
            packets.push_back({Bytes(packet.packet, packet.packet + packet.bytes), packet.granulepos});
        }
    }
    if (started) {
        ogg_stream_clear(&stream);
    }
    ogg_sync_clear(&sync);
    return packets;
}

Bytes oggOfPackets(const std::vector<OggPacket>& packets, int serial)
{
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);
    Bytes out;
    ogg_page page;
    for (size_t i = 0; i < packets.size(); ++i) {
        ogg_packet packet{};
        // libogg's struct wants a non-const pointer, but ogg_stream_packetin copies the data and
        // does not write to it.
        packet.packet = const_cast<unsigned char*>(packets[i].data.data());
        packet.bytes = static_cast<long>(packets[i].data.size());
        packet.b_o_s = i == 0;
        packet.e_o_s = i + 1 == packets.size();
        // The first three packets are taken to be the Vorbis headers, whose pages have granule
        // position 0.
        packet.granulepos = i < 3 ? 0 : packets[i].granule;
        packet.packetno = static_cast<ogg_int64_t>(i);
        ogg_stream_packetin(&stream, &packet);
        // The identification header gets a page of its own, and the other two headers end theirs
        // before the audio. After that a granule other than -1 ends a page: granules -1, -1, 2048
        // put three packets on one page with position 2048.
        if (i == 0 || i == 2 || (i > 2 && packets[i].granule != -1) || packet.e_o_s) {
            while (ogg_stream_flush(&stream, &page) != 0) {
                appendPage(out, page);
            }
        }
    }
    while (ogg_stream_flush(&stream, &page) != 0) {
        appendPage(out, page);
    }
    ogg_stream_clear(&stream);
    return out;
}

Bytes withExtraCodebooks(const Bytes& setupHeader, const std::vector<VorbisCodebook>& books)
{
    // Skips the packet type byte and the six letters of "vorbis".
    BitReader bits(setupHeader, 7);
    // The count is stored less one, so that 1 to 256 fit in 8 bits.
    const uint32_t count = bits.read(8) + 1;
    if (count + books.size() > 256) {
        throw std::runtime_error("a setup header holds 256 codebooks at most");
    }
    const uint64_t first = bits.position();
    for (uint32_t i = 0; i < count; ++i) {
        skipCodebook(bits);
    }
    const uint64_t end = bits.position();

    BitWriter out;
    for (size_t i = 0; i < 7; ++i) {
        out.write(setupHeader[i], 8);
    }
    out.write(count + books.size() - 1, 8);
    // The old books come first, because the floors and residues refer to books by number and those
    // numbers must not change.
    out.copy(setupHeader, first, end);
    for (const VorbisCodebook& book : books) {
        writeCodebook(out, book);
    }
    // The floors, residues, mappings and modes, and the framing bit: the
    // bits after it are the zeros that fill its byte.
    out.copy(setupHeader, end, setupHeader.size() * 8);
    return out.take();
}

Bytes oggWithExtraCodebooks(const Bytes& ogg, const std::vector<VorbisCodebook>& books)
{
    std::vector<OggPacket> packets = oggPackets(ogg);
    // The third packet is the setup header; at() throws if the stream has fewer.
    packets.at(2).data = withExtraCodebooks(packets.at(2).data, books);
    // The serial number is stored little-endian at bytes 14 to 17 of the first page. Keeping it
    // makes the result the same logical stream.
    const auto serial = static_cast<int>(
        uint32_t(ogg[14]) | uint32_t(ogg[15]) << 8 | uint32_t(ogg[16]) << 16 | uint32_t(ogg[17]) << 24);
    return oggOfPackets(packets, serial);
}

// Builds a setup header around the given books and residues, with just one of everything else. The
// counts are stored less one, which is why a written 0 stands for one.
Bytes vorbisSetupHeader(const std::vector<VorbisCodebook>& books, const std::vector<VorbisResidue>& residues)
{
    BitWriter out;
    for (const char c : {'\x05', 'v', 'o', 'r', 'b', 'i', 's'}) {
        out.write(static_cast<uint8_t>(c), 8);
    }
    // An empty list cannot be expressed in a count stored less one, and the fields of 8 and 6 bits
    // set the upper limits.
    if (books.empty() || books.size() > 256 || residues.empty() || residues.size() > 64) {
        throw std::runtime_error("a setup header holds 1 to 256 codebooks and 1 to 64 residues");
    }
    out.write(books.size() - 1, 8);
    for (const VorbisCodebook& book : books) {
        writeCodebook(out, book);
    }
    out.write(0, 6); // one time transform
    out.write(0, 16);
    out.write(0, 6); // one floor: type 1, no partitions, multiplier 1, 8 range bits
    out.write(1, 16);
    out.write(0, 5);
    out.write(0, 2);
    out.write(8, 4);
    out.write(residues.size() - 1, 6);
    for (const VorbisResidue& residue : residues) {
        out.write(0, 16); // type
        out.write(0, 24); // begin
        out.write(256, 24); // end
        out.write(0, 24); // partition size less one
        out.write(residue.classifications - 1, 6);
        out.write(residue.classBook, 8);
        for (uint32_t i = 0; i < residue.classifications; ++i) {
            // Three low bits and a flag for more, all zero. As no stage is in use, no list of book
            // numbers follows.
            out.write(0, 4); // no cascade: no books
        }
    }
    out.write(0, 6); // one mapping: one submap, no coupling, floor 0, residue 0
    out.write(0, 16);
    out.write(0, 1);
    out.write(0, 1);
    out.write(0, 2);
    // Three bytes: an unused time setting, the floor number and the residue number. Residues after
    // the first are present in the header but not used by the mapping.
    out.write(0, 24);
    out.write(0, 6); // one mode: short blocks, mapping 0
    out.write(0, 1);
    out.write(0, 32);
    out.write(0, 8);
    // Decoders refuse a setup header without this bit.
    out.write(1, 1); // framing
    return out.take();
}

Bytes oggWithSetupHeader(const Bytes& ogg, const Bytes& setupHeader, size_t packets)
{
    std::vector<OggPacket> stream = oggPackets(ogg);
    // Keeps the three headers and drops the encoded audio.
    stream.resize(3);
    stream[2].data = setupHeader;
    // Byte 28 of the identification header holds both block sizes as exponents, the short one in
    // the low nibble: 8 means 256 samples.
    const uint32_t shortBlock = 1u << (oggPackets(ogg).at(0).data.at(28) & 0x0F);
    // The one mode takes no bits: after the packet type bit comes the
    // floor's first, which is 0 for an unused channel.
    for (size_t i = 0; i < packets; ++i) {
        const bool pageEnds = (i + 1) % 64 == 0 || i + 1 == packets;
        // The first block yields no samples and each later one half a block, so with blocks of 256
        // packet 63 ends at 63 * 128 = 8064. Other packets get -1 and share the page with the
        // next.
        stream.push_back({Bytes{0x00}, pageEnds ? static_cast<int64_t>(i * shortBlock / 2) : -1});
    }
    const auto serial = static_cast<int>(
        uint32_t(ogg[14]) | uint32_t(ogg[15]) << 8 | uint32_t(ogg[16]) << 16 | uint32_t(ogg[17]) << 24);
    return oggOfPackets(stream, serial);
}

Bytes makeOggOfSilentBlocks(uint16_t channels, uint32_t rate, size_t packets, int serial)
{
    // The short encoding is made for its headers; its audio packets are dropped on the next line.
    std::vector<OggPacket> stream = oggPackets(makeOgg(silence(0.05, rate, channels)));
    stream.resize(3);
    // Block sizes 256 and 8192 (the exponents in the two nibbles).
    stream[0].data.at(28) = 0xD8;
    // The encoder's setup has a short mode 0 and a long mode 1: the packet
    // type bit 0, mode 1, long windows before and after; the floors' first
    // bits are past the packet's end, which leaves every channel unused.
    for (size_t i = 0; i < packets; ++i) {
        const bool pageEnds = (i + 1) % 64 == 0 || i + 1 == packets;
        // Half a long block is 4096 frames, so 64 packets of one byte each reach position 63 *
        // 4096 = 258048: a long sound from a very small file.
        stream.push_back({Bytes{0x0E}, pageEnds ? static_cast<int64_t>(i) * 4096 : -1});
    }
    return oggOfPackets(stream, serial);
}

} // namespace Nerova::Fixtures
