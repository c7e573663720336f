// Decoder of uncompressed RIFF WAVE data: it finds the "fmt " and "data"
// chunks and hands the bytes of the data chunk on unchanged, described by
// the format the file declares.
#pragma once

#include <Nerova/Audio/PcmAudioDecoder.h>

#include <cstdint>

namespace Nerova {

class WaveDecoder : public PcmAudioDecoder {
public:
    WaveDecoder();
    ~WaveDecoder() override;

    /// Reads the RIFF header and walks the chunks up to "data". A null
    /// stream raises ArgumentException; a file that is no WAVE file, has no
    /// data chunk or declares no channels, bits or rate raises
    /// InvalidFormatException.
    void attachStream(Stream* source) override;

    AudioFormatKind getFormatKind() const override { return AudioFormatKind::Wave; }
    /// The source size is the bytes of the data chunk (cut to what the file
    /// really holds); WAVE data defines no loop.
    std::uint32_t getBytesPerSecond() const override;
    /// Reads the whole data chunk into memory once.
    void fillOnMemoryBuffer() override;
    /// Raw bytes of the data chunk from a byte position; never past the end
    /// of the chunk. Served from memory once the chunk has been read in.
    void readPcm(std::uint32_t position, void* buffer, std::uint32_t bufferSize, std::uint32_t* sourceRead,
        std::uint32_t* pcmWritten) override;
    void resetDecoder() override { }

    /// Stream position of the first byte of the data chunk's payload.
    std::uint64_t getDataOffset() const { return m_dataOffset; }

private:
    void readFormatChunk(Stream& source, std::uint32_t chunkSize);

    std::uint64_t m_dataOffset = 0;
    std::uint32_t m_dataSize = 0;
};

} // namespace Nerova
