// Decoder of MPEG-1 and MPEG-2 Layer III data. It skips the ID3 tags itself,
// reads the first frame header to describe the source, and leaves the
// conversion to 16-bit PCM to the platform's MP3 converter: all the data at
// once for playing from memory, one second of MP3 data at a time for
// streaming.
#pragma once

#include <Nerova/Audio/PcmAudioDecoder.h>
#include <Nerova/Base/ByteBuffer.h>

#include <NerovaSys/Codec/Mp3Converter.h>
#include <NerovaSys/Codec/Mp3Format.h>
#include <NerovaSys/Codec/Mp3FrameHeader.h>

#include <cstdint>
#include <memory>

namespace Nerova {

class Mp3Decoder : public PcmAudioDecoder {
public:
    Mp3Decoder();
    /// Closes the converter and frees the decoded PCM.
    ~Mp3Decoder() override;

    /// Skips the tags, reads the first frame header and sets the converter
    /// up; the whole data is scanned once so that the sizes are exact.
    void attachStream(Stream* source) override;

    AudioFormatKind getFormatKind() const override { return AudioFormatKind::Mp3; }
    /// The source size is the bytes of MP3 data (without the tags), the
    /// source units of readPcm; MP3 data defines no loop.
    /// The PCM of the most frames one second of MP3 data holds: the size a
    /// streaming buffer needs for one readPcm.
    std::uint32_t getBytesPerSecond() const override { return m_pcmBytesPerSecond; }
    /// Converts all the data into memory once.
    void fillOnMemoryBuffer() override;
    /// Converts up to one second of MP3 data from a byte position of the MP3
    /// data: `sourceRead` is the MP3 bytes used (whole frames), `pcmWritten`
    /// the PCM bytes produced. Each call with data left uses some of it.
    void readPcm(std::uint32_t position, void* buffer, std::uint32_t bufferSize, std::uint32_t* sourceRead,
        std::uint32_t* pcmWritten) override;
    /// The next conversion starts afresh (after a loop or a seek back).
    void resetDecoder() override;

    /// The Layer-3 source record made from the first frame header.
    const Sys::Mp3SourceFormat& getSourceFormat() const { return m_sourceFormat; }
    /// Stream position of the first MP3 byte (the ID3v2 tag's size, or 0).
    std::uint64_t getDataOffset() const { return m_dataOffset; }

    /// Looks for the first frame of a stream in the `size` bytes from `begin`:
    /// one confirmed by the header after it (or the data's last), within the
    /// first mebibyte. True with its header when there is one; the stream's
    /// position is left anywhere.
    static bool findFirstFrame(
        Stream& source, std::uint64_t begin, std::uint64_t size, Sys::Mp3FrameHeader& first);

private:
    void skipTags(Stream& source);
    void parseFrameHeader(Stream& source);
    void scanData(Stream& source);

    std::uint64_t m_dataOffset = 0;
    Sys::Mp3SourceFormat m_sourceFormat;
    std::unique_ptr<Sys::Mp3Converter> m_converter;
    std::uint32_t m_id3v2TagSize = 0;
    std::uint32_t m_pcmBytesPerSecond = 0;
    ByteBuffer m_sourcePiece;
    bool m_conversionStarts = true;
};

} // namespace Nerova
