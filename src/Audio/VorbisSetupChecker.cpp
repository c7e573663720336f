#include "VorbisSetupChecker.h"

#include <Nerova/Base/Exception.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Nerova {

namespace {

constexpr std::uint32_t CodebookSync = 0x564342;
constexpr std::uint32_t MinBlockSize = 64;
constexpr std::uint32_t MaxBlockSize = 8192;
// The decoding library keeps a floor's points in a fixed table of 63
// positions plus the two ends.
constexpr std::uint32_t MaxFloor1Points = 65;
constexpr std::uint32_t MaxCodewordLength = 32;

// What the decoding library may be asked to build for one stream. It sizes
// its tables from the codebooks alone, used by the audio or not: for each
// book it sorts the codewords in a table on the stack (12 bytes an entry)
// and expands every entry's vector of `dimensions` values. Encoders write a
// few thousand entries a book at most (3^8 for an 8-dimensional lattice),
// some tens of thousands over a whole header, and vectors of up to 8
// values; these bounds leave several times that.
constexpr std::uint32_t MaxEntriesPerBook = 16384;
constexpr std::uint64_t MaxValuesPerBook = std::uint64_t{1} << 18;
constexpr std::uint64_t MaxEntriesPerSetup = std::uint64_t{1} << 17;
constexpr std::uint64_t MaxValuesPerSetup = std::uint64_t{1} << 19;
// The library also builds, for each residue, a map from every entry its
// classification book can decode to the classes of the partitions that
// entry numbers (classifications^dimensions of them, each an allocation of
// its own). Encoders write two residues of at most a hundred such values;
// one book of many entries, used by all 64 residues a header may hold,
// would ask for a million.
constexpr std::uint64_t MaxPartitionValuesPerSetup = std::uint64_t{1} << 14;

// Upper estimates of the decoding library's records, in bytes: its state of
// a stream, a codebook, a floor, a residue, a mapping, a mode, a comment.
constexpr std::uint64_t StreamRecordBytes = 16 * 1024;
constexpr std::uint64_t CodebookRecordBytes = 128;
constexpr std::uint64_t FloorRecordBytes = 1280;
constexpr std::uint64_t ResidueRecordBytes = 3072;
constexpr std::uint64_t MappingRecordBytes = 3584;
constexpr std::uint64_t ModeRecordBytes = 32;
// A comment costs a pointer and a length in the library's tables and an
// allocation of its own, which is never less than 32 bytes.
constexpr std::uint64_t CommentRecordBytes = 48;
// A residue's map: a pointer and an allocation per value, the allocation
// holding a class per dimension.
constexpr std::uint64_t PartitionValueBytes = 40;

// Bits needed for a value: ilog(0) = 0, ilog(1) = 1, ilog(4) = 3.
std::uint32_t ilog(std::uint64_t value)
{
    std::uint32_t bits = 0;
    for (; value != 0; value >>= 1) {
        ++bits;
    }
    return bits;
}

// The largest r with r^dimensions <= entries: the number of values of each
// dimension of a lattice codebook.
std::uint64_t latticeValues(std::uint32_t entries, std::uint32_t dimensions)
{
    auto power = [&](std::uint64_t base) {
        // Saturates as soon as it passes the entries.
        std::uint64_t product = 1;
        for (std::uint32_t i = 0; i < dimensions && product <= entries; ++i) {
            product *= base;
        }
        return product;
    };
    std::uint64_t r = static_cast<std::uint64_t>(std::floor(std::pow(double(entries), 1.0 / dimensions)));
    while (r > 1 && power(r) > entries) {
        --r;
    }
    while (power(r + 1) <= entries) {
        ++r;
    }
    return r;
}

[[noreturn]] void refuse(const char* header, const char* what, std::uint64_t value)
{
    NR_THROW(InvalidFormatException, "vorbis %s header is invalid. %s:%u", header, what,
        static_cast<unsigned>(std::min<std::uint64_t>(value, UINT32_MAX)));
}

[[noreturn]] void refuseSetup(const char* what, std::uint64_t value) { refuse("setup", what, value); }

} // namespace

// The headers' bit packing: values are stored least significant bit first,
// filling each byte from its lowest bit. Reading past the end of the packet
// is an error in a header.
class VorbisSetupChecker::BitReader {
public:
    BitReader(const std::uint8_t* data, std::size_t size, const char* header) :
        m_data(data), m_bits(std::uint64_t{size} * 8), m_header(header)
    { }

    std::uint32_t read(std::uint32_t count)
    {
        if (count > m_bits - m_position) {
            refuse(m_header, "the header ends early at bit", m_position);
        }
        std::uint32_t value = 0;
        for (std::uint32_t i = 0; i < count; ++i, ++m_position) {
            const std::uint32_t bit = m_data[m_position >> 3] >> (m_position & 7) & 1u;
            value |= bit << i;
        }
        return value;
    }

    /// Passes over `count` bits without reading them.
    void skip(std::uint64_t count)
    {
        if (count > m_bits - m_position) {
            refuse(m_header, "the header ends early at bit", m_position);
        }
        m_position += count;
    }

    /// False when the packet ends before `count` more bits.
    bool has(std::uint32_t count) const { return count <= m_bits - m_position; }

private:
    const std::uint8_t* m_data;
    std::uint64_t m_bits;
    std::uint64_t m_position = 0;
    const char* m_header;
};

void VorbisSetupChecker::checkIdentification(const std::uint8_t* packet, std::size_t size)
{
    m_identificationChecked = false;
    m_setupChecked = false;
    if (size < 7 || packet[0] != 1 || std::memcmp(packet + 1, "vorbis", 6) != 0) {
        refuse("identification", "packet type", size != 0 ? packet[0] : 0);
    }
    BitReader bits(packet + 7, size - 7, "identification");
    if (const std::uint32_t version = bits.read(32); version != 0) {
        refuse("identification", "version", version);
    }
    m_channels = static_cast<int>(bits.read(8));
    if (m_channels == 0) {
        refuse("identification", "channels", 0);
    }
    m_rate = bits.read(32);
    if (m_rate == 0) {
        refuse("identification", "rate", 0);
    }
    bits.skip(3 * 32); // the bitrate hints
    m_shortBlock = 1u << bits.read(4);
    m_longBlock = 1u << bits.read(4);
    if (m_shortBlock < MinBlockSize || m_shortBlock > MaxBlockSize) {
        refuse("identification", "short block size", m_shortBlock);
    }
    if (m_longBlock < m_shortBlock || m_longBlock > MaxBlockSize) {
        refuse("identification", "long block size", m_longBlock);
    }
    if (bits.read(1) != 1) {
        refuse("identification", "framing bit", 0);
    }
    m_identificationChecked = true;
}

void VorbisSetupChecker::checkComment(const std::uint8_t* packet, std::size_t size)
{
    if (size < 7 || packet[0] != 3 || std::memcmp(packet + 1, "vorbis", 6) != 0) {
        refuse("comment", "packet type", size != 0 ? packet[0] : 0);
    }
    BitReader bits(packet + 7, size - 7, "comment");
    const std::uint32_t vendor = bits.read(32);
    bits.skip(std::uint64_t{vendor} * 8); // the vendor text
    const std::uint32_t comments = bits.read(32);
    m_commentMemory = vendor + 1;
    for (std::uint32_t i = 0; i < comments; ++i) {
        const std::uint32_t length = bits.read(32);
        bits.skip(std::uint64_t{length} * 8);
        m_commentMemory += CommentRecordBytes + length + 1;
    }
    if (bits.read(1) != 1) {
        refuse("comment", "framing bit", 0);
    }
}

void VorbisSetupChecker::checkSetup(const std::uint8_t* packet, std::size_t size)
{
    m_setupChecked = false;
    if (!m_identificationChecked) {
        NR_THROW(InvalidOperationException);
    }
    if (size < 7 || packet[0] != 5 || std::memcmp(packet + 1, "vorbis", 6) != 0) {
        refuseSetup("packet type", size != 0 ? packet[0] : 0);
    }
    BitReader bits(packet + 7, size - 7, "setup");

    m_codebooks.clear();
    m_setupEntries = 0;
    m_setupValues = 0;
    m_codebookMemory = 0;
    const std::uint32_t codebooks = bits.read(8) + 1;
    for (std::uint32_t i = 0; i < codebooks; ++i) {
        readCodebook(bits);
    }
    // Time-domain transforms: placeholders that must all be 0.
    const std::uint32_t transforms = bits.read(6) + 1;
    for (std::uint32_t i = 0; i < transforms; ++i) {
        if (const std::uint32_t type = bits.read(16); type != 0) {
            refuseSetup("time transform type", type);
        }
    }
    m_floors = bits.read(6) + 1;
    for (std::uint32_t i = 0; i < m_floors; ++i) {
        readFloor(bits);
    }
    m_partitionValues = 0;
    m_partitionMapMemory = 0;
    m_residues = bits.read(6) + 1;
    for (std::uint32_t i = 0; i < m_residues; ++i) {
        readResidue(bits);
    }
    m_mappings = bits.read(6) + 1;
    for (std::uint32_t i = 0; i < m_mappings; ++i) {
        readMapping(bits);
    }
    m_modeIsLong.clear();
    m_modes = bits.read(6) + 1;
    for (std::uint32_t i = 0; i < m_modes; ++i) {
        readMode(bits);
    }
    if (bits.read(1) != 1) {
        refuseSetup("framing bit", 0);
    }
    m_setupChecked = true;
}

void VorbisSetupChecker::readCodebook(BitReader& bits)
{
    if (const std::uint32_t sync = bits.read(24); sync != CodebookSync) {
        refuseSetup("codebook sync", sync);
    }
    Codebook book;
    book.dimensions = bits.read(16);
    book.entries = bits.read(24);
    // Bounded before anything is read by them: the library allocates by
    // these two fields whatever the rest of the book says.
    if (book.entries > MaxEntriesPerBook) {
        refuseSetup("codebook entries", book.entries);
    }
    const std::uint64_t values = std::uint64_t{book.entries} * book.dimensions;
    if (values > MaxValuesPerBook) {
        refuseSetup("codebook entries by dimensions", values);
    }
    m_setupEntries += book.entries;
    m_codebookMemory += CodebookRecordBytes + book.entries;
    if (m_setupEntries > MaxEntriesPerSetup) {
        refuseSetup("codebook entries in all books", m_setupEntries);
    }

    // The codeword lengths: ordered (runs of entries per length) or one
    // length per entry, where a sparse book may leave entries unused. The
    // codewords must fill their binary tree exactly (the sum of 2^-length
    // over the used entries is 1): the decoding library cannot build a
    // decoder for any other tree, and once it has failed to, it goes on
    // decoding with the book emptied. A book of one entry has the single
    // codeword of length 1.
    std::uint64_t used = 0;
    std::uint64_t filled = 0; // in units of 2^-32
    std::uint32_t firstLength = 0;
    auto take = [&](std::uint32_t length, std::uint64_t count) {
        if (count == 0) {
            return;
        }
        if (used == 0) {
            firstLength = length;
        }
        used += count;
        filled += count << (MaxCodewordLength - length);
        if (filled > (std::uint64_t{1} << MaxCodewordLength)) {
            refuseSetup("codebook codewords overfill the tree at length", length);
        }
    };
    if (bits.read(1) != 0) {
        std::uint32_t length = bits.read(5) + 1;
        std::uint32_t entry = 0;
        while (entry < book.entries) {
            if (length > MaxCodewordLength) {
                refuseSetup("codeword length", length);
            }
            const std::uint32_t run = bits.read(ilog(book.entries - entry));
            if (run > book.entries - entry) {
                refuseSetup("codeword run", run);
            }
            take(length, run);
            entry += run;
            ++length;
        }
    } else {
        const bool sparse = bits.read(1) != 0;
        for (std::uint32_t entry = 0; entry < book.entries; ++entry) {
            if (!sparse || bits.read(1) != 0) {
                take(bits.read(5) + 1, 1);
            }
        }
    }
    const bool single = used == 1 && firstLength == 1;
    if (used != 0 && !single && filled != (std::uint64_t{1} << MaxCodewordLength)) {
        refuseSetup("codebook codewords leave the tree incomplete, used entries", used);
    }

    // The value vectors of a vector quantisation codebook.
    book.lookupType = bits.read(4);
    if (book.lookupType > 2) {
        refuseSetup("codebook lookup type", book.lookupType);
    }
    if (book.lookupType != 0) {
        // Every entry stands for a vector of `dimensions` values: with none,
        // or no entries, there is nothing to look up (and the lattice size
        // below is undefined).
        if (book.dimensions == 0) {
            refuseSetup("codebook dimensions", 0);
        }
        if (book.entries == 0) {
            refuseSetup("codebook entries", 0);
        }
        // Only books with vectors have their values expanded.
        m_setupValues += values;
        if (m_setupValues > MaxValuesPerSetup) {
            refuseSetup("codebook entries by dimensions in all books", m_setupValues);
        }
        bits.skip(32 + 32); // minimum and delta values
        const std::uint32_t valueBits = bits.read(4) + 1;
        bits.skip(1); // sequence flag
        const std::uint64_t stored =
            book.lookupType == 1 ? latticeValues(book.entries, book.dimensions) : values;
        bits.skip(stored * valueBits);
        m_codebookMemory += stored * 8;
    }
    m_codebooks.push_back(book);
}

const VorbisSetupChecker::Codebook& VorbisSetupChecker::codebook(std::uint32_t number, const char* user) const
{
    if (number >= m_codebooks.size()) {
        refuseSetup(user, number);
    }
    return m_codebooks[number];
}

const VorbisSetupChecker::Codebook& VorbisSetupChecker::vectorCodebook(
    std::uint32_t number, const char* user) const
{
    // Read as vectors: each decoded entry gives `dimensions` values, which
    // the decoder steps through and divides its partitions by.
    const Codebook& book = codebook(number, user);
    if (book.lookupType == 0 || book.dimensions == 0) {
        refuseSetup(user, number);
    }
    return book;
}

void VorbisSetupChecker::readFloor(BitReader& bits)
{
    const std::uint32_t type = bits.read(16);
    if (type == 0) {
        const std::uint32_t order = bits.read(8);
        const std::uint32_t rate = bits.read(16);
        const std::uint32_t barkMapSize = bits.read(16);
        bits.read(6); // amplitude bits
        bits.read(8); // amplitude offset
        if (order == 0) {
            refuseSetup("floor 0 order", 0);
        }
        if (rate == 0) {
            refuseSetup("floor 0 rate", 0);
        }
        if (barkMapSize == 0) {
            refuseSetup("floor 0 bark map size", 0);
        }
        const std::uint32_t books = bits.read(4) + 1;
        for (std::uint32_t i = 0; i < books; ++i) {
            vectorCodebook(bits.read(8), "floor 0 codebook");
        }
        return;
    }
    if (type != 1) {
        refuseSetup("floor type", type);
    }
    const std::uint32_t partitions = bits.read(5);
    std::uint32_t partitionClass[31] = {};
    std::uint32_t classes = 0;
    for (std::uint32_t i = 0; i < partitions; ++i) {
        partitionClass[i] = bits.read(4);
        classes = std::max(classes, partitionClass[i] + 1);
    }
    std::uint32_t classDimensions[16] = {};
    for (std::uint32_t i = 0; i < classes; ++i) {
        classDimensions[i] = bits.read(3) + 1;
        const std::uint32_t subclassBits = bits.read(2);
        if (subclassBits != 0) {
            codebook(bits.read(8), "floor 1 class codebook");
        }
        for (std::uint32_t j = 0; j < (1u << subclassBits); ++j) {
            // Stored plus one: 0 is "no book", for a subclass of zeros.
            if (const std::uint32_t book = bits.read(8); book != 0) {
                codebook(book - 1, "floor 1 subclass codebook");
            }
        }
    }
    bits.read(2); // multiplier
    const std::uint32_t rangeBits = bits.read(4);
    // The points' positions: the two ends, then those of each partition.
    // The curve is drawn between neighbours, so two points at one position
    // would make a segment of no width.
    std::vector<std::uint32_t> positions{0, 1u << rangeBits};
    for (std::uint32_t i = 0; i < partitions; ++i) {
        for (std::uint32_t j = 0; j < classDimensions[partitionClass[i]]; ++j) {
            positions.push_back(bits.read(rangeBits));
            if (positions.size() > MaxFloor1Points) {
                refuseSetup("floor 1 points", positions.size());
            }
        }
    }
    std::sort(positions.begin(), positions.end());
    if (const auto same = std::adjacent_find(positions.begin(), positions.end()); same != positions.end()) {
        refuseSetup("floor 1 repeated position", *same);
    }
}

void VorbisSetupChecker::readResidue(BitReader& bits)
{
    if (const std::uint32_t type = bits.read(16); type > 2) {
        refuseSetup("residue type", type);
    }
    bits.read(24); // begin
    bits.read(24); // end
    bits.read(24); // partition size less one: never 0
    const std::uint32_t classifications = bits.read(6) + 1;
    const Codebook& classBook = codebook(bits.read(8), "residue classification codebook");
    // One entry of the classification book numbers the classes of
    // `dimensions` partitions at once, so it needs classifications^dimensions
    // entries; the decoder divides the partitions by its dimensions.
    if (classBook.dimensions == 0) {
        refuseSetup("residue classification codebook dimensions", 0);
    }
    std::uint64_t combinations = 1;
    for (std::uint32_t i = 0; i < classBook.dimensions; ++i) {
        combinations *= classifications;
        if (combinations > classBook.entries) {
            refuseSetup("residue classifications", classifications);
        }
    }
    m_partitionValues += combinations;
    if (m_partitionValues > MaxPartitionValuesPerSetup) {
        refuseSetup("residue partition values in all residues", m_partitionValues);
    }
    m_partitionMapMemory += combinations * (PartitionValueBytes + std::uint64_t{4} * classBook.dimensions);
    std::uint32_t cascade[64] = {};
    for (std::uint32_t i = 0; i < classifications; ++i) {
        const std::uint32_t low = bits.read(3);
        const std::uint32_t high = bits.read(1) != 0 ? bits.read(5) : 0;
        cascade[i] = high << 3 | low;
    }
    for (std::uint32_t i = 0; i < classifications; ++i) {
        for (std::uint32_t pass = 0; pass < 8; ++pass) {
            if (cascade[i] & (1u << pass)) {
                vectorCodebook(bits.read(8), "residue codebook");
            }
        }
    }
}

void VorbisSetupChecker::readMapping(BitReader& bits)
{
    if (const std::uint32_t type = bits.read(16); type != 0) {
        refuseSetup("mapping type", type);
    }
    const std::uint32_t submaps = bits.read(1) != 0 ? bits.read(4) + 1 : 1;
    const std::uint32_t channels = static_cast<std::uint32_t>(m_channels);
    if (bits.read(1) != 0) {
        const std::uint32_t steps = bits.read(8) + 1;
        const std::uint32_t channelBits = ilog(channels - 1);
        for (std::uint32_t i = 0; i < steps; ++i) {
            const std::uint32_t magnitude = bits.read(channelBits);
            const std::uint32_t angle = bits.read(channelBits);
            if (magnitude == angle || magnitude >= channels || angle >= channels) {
                refuseSetup("mapping coupling channel", std::max(magnitude, angle));
            }
        }
    }
    if (const std::uint32_t reserved = bits.read(2); reserved != 0) {
        refuseSetup("mapping reserved field", reserved);
    }
    if (submaps > 1) {
        for (std::uint32_t i = 0; i < channels; ++i) {
            if (const std::uint32_t mux = bits.read(4); mux >= submaps) {
                refuseSetup("mapping submap", mux);
            }
        }
    }
    for (std::uint32_t i = 0; i < submaps; ++i) {
        bits.read(8); // unused time configuration
        if (const std::uint32_t floor = bits.read(8); floor >= m_floors) {
            refuseSetup("mapping floor", floor);
        }
        if (const std::uint32_t residue = bits.read(8); residue >= m_residues) {
            refuseSetup("mapping residue", residue);
        }
    }
}

void VorbisSetupChecker::readMode(BitReader& bits)
{
    const bool isLong = bits.read(1) != 0;
    if (const std::uint32_t window = bits.read(16); window != 0) {
        refuseSetup("mode window type", window);
    }
    if (const std::uint32_t transform = bits.read(16); transform != 0) {
        refuseSetup("mode transform type", transform);
    }
    if (const std::uint32_t mapping = bits.read(8); mapping >= m_mappings) {
        refuseSetup("mode mapping", mapping);
    }
    m_modeIsLong.push_back(isLong);
}

std::uint64_t VorbisSetupChecker::getHeaderMemory() const
{
    return StreamRecordBytes + m_commentMemory + m_codebookMemory + m_floors * FloorRecordBytes +
        m_residues * ResidueRecordBytes + m_mappings * MappingRecordBytes + m_modes * ModeRecordBytes;
}

std::uint64_t VorbisSetupChecker::getCodebookDecoderMemory() const
{
    // A codeword table and a decode table an entry, a float a value.
    constexpr std::uint64_t EntryBytes = 24;
    return m_setupEntries * EntryBytes + m_setupValues * 4;
}

std::uint64_t VorbisSetupChecker::getDecoderMemory() const
{
    // The codebooks' decoders, the residues' maps, a few buffers of the long
    // block per channel, and the transforms.
    constexpr std::uint64_t ChannelBlockBytes = 24;
    constexpr std::uint64_t FixedBytes = 256 * 1024;
    return getCodebookDecoderMemory() + m_partitionMapMemory +
        std::uint64_t{static_cast<std::uint32_t>(m_channels)} * m_longBlock * ChannelBlockBytes + FixedBytes;
}

std::uint32_t VorbisSetupChecker::blockSizeOf(const std::uint8_t* packet, std::size_t size) const
{
    if (!m_setupChecked || size == 0 || (packet[0] & 1) != 0) {
        return 0;
    }
    // After the packet type bit comes the mode number, in just enough bits
    // for the highest mode.
    const std::uint32_t modeBits = ilog(m_modeIsLong.size() - 1);
    if (1 + modeBits > size * 8) {
        return 0;
    }
    std::uint32_t mode = 0;
    for (std::uint32_t i = 0; i < modeBits; ++i) {
        const std::uint32_t at = 1 + i;
        mode |= (packet[at >> 3] >> (at & 7) & 1u) << i;
    }
    if (mode >= m_modeIsLong.size()) {
        return 0;
    }
    return m_modeIsLong[mode] ? m_longBlock : m_shortBlock;
}

} // namespace Nerova
