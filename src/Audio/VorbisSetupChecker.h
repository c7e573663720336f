// Checks the headers of a Vorbis stream before the decoding library gets
// them. The library trusts several header values it later divides by,
// indexes with or loops over while decoding (a codebook of no dimensions, a
// residue whose classification book cannot number its classes), so one
// damaged header byte could end the whole process. The checker reads both
// headers completely, field by field, and refuses anything a well-formed
// stream never holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Nerova {

class VorbisSetupChecker {
public:
    /// Checks the identification header (the first packet of the stream):
    /// version 0, channels and rate not 0, block sizes 64 to 8192 with the
    /// short one not longer than the long one, the framing bit. A damaged
    /// header raises InvalidFormatException.
    void checkIdentification(const std::uint8_t* packet, std::size_t size);

    /// Checks the comment header (the second packet): every length within
    /// the packet and the framing bit. A damaged header raises
    /// InvalidFormatException.
    void checkComment(const std::uint8_t* packet, std::size_t size);

    /// Checks the setup header (the third packet): codebooks, floors,
    /// residues, mappings and modes, each value against what it refers to
    /// and what the decoder computes from it, and the sizes of the books
    /// against what the decoder would allocate for them (entries per book,
    /// entries by dimensions per book and over all books, the residues'
    /// maps of partition classes over all residues). Needs the
    /// identification header checked first. A damaged or oversized header
    /// raises InvalidFormatException.
    void checkSetup(const std::uint8_t* packet, std::size_t size);

    /// True once both headers have passed.
    bool isChecked() const { return m_setupChecked; }
    int getChannels() const { return m_channels; }
    std::uint32_t getRate() const { return m_rate; }

    /// An upper estimate of the bytes the decoding library keeps for the
    /// checked headers while the stream is open: its records of the
    /// codebooks (a length per entry, the stored values), of the floors,
    /// residues, mappings and modes, and the comments.
    std::uint64_t getHeaderMemory() const;
    /// An upper estimate of the bytes the decoding library allocates when
    /// it starts decoding the stream: its decoders of the codebooks, their
    /// value vectors, the residues' maps of partition classes and the
    /// buffers and transforms of the blocks.
    std::uint64_t getDecoderMemory() const;
    /// The part of getDecoderMemory the library keeps once the stream has
    /// been decoded, for as long as the file is open: the decoders of the
    /// codebooks and their value vectors (it builds them in place of the
    /// books it read, and keeps those of every link of a chain it plays).
    std::uint64_t getCodebookDecoderMemory() const;

    /// The samples per channel of the block an audio packet holds (the
    /// short or the long block size of its mode); 0 for a packet the decoder
    /// does not take as audio. Needs both headers checked.
    std::uint32_t blockSizeOf(const std::uint8_t* packet, std::size_t size) const;

private:
    struct Codebook {
        std::uint32_t dimensions = 0;
        std::uint32_t entries = 0;
        std::uint32_t lookupType = 0;
    };

    class BitReader;

    void readCodebook(BitReader& bits);
    void readFloor(BitReader& bits);
    void readResidue(BitReader& bits);
    void readMapping(BitReader& bits);
    void readMode(BitReader& bits);
    const Codebook& codebook(std::uint32_t number, const char* user) const;
    const Codebook& vectorCodebook(std::uint32_t number, const char* user) const;

    int m_channels = 0;
    std::uint32_t m_rate = 0;
    std::uint64_t m_commentMemory = 0;
    std::uint64_t m_codebookMemory = 0;
    std::uint32_t m_modes = 0;
    std::uint32_t m_shortBlock = 0;
    std::uint32_t m_longBlock = 0;
    bool m_identificationChecked = false;
    bool m_setupChecked = false;
    std::vector<Codebook> m_codebooks;
    std::uint64_t m_setupEntries = 0;
    std::uint64_t m_setupValues = 0;
    std::uint32_t m_floors = 0;
    std::uint32_t m_residues = 0;
    std::uint64_t m_partitionValues = 0;
    std::uint64_t m_partitionMapMemory = 0;
    std::uint32_t m_mappings = 0;
    std::vector<bool> m_modeIsLong;
};

} // namespace Nerova
