// Decoder of uncompressed RIFF WAVE data: it finds the "fmt " and "data"
// chunks and hands the bytes of the data chunk on unchanged, described by
// the format the file declares.
#pragma once

#include <Nerova/Audio/AudioDecoder.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/IO/Stream.h>
#include <Nerova/Threading/Mutex.h>

#include <cstdint>
#include <memory>

namespace Nerova {

class WaveDecoder : public AudioDecoder {
public:
    WaveDecoder();
    ~WaveDecoder() override;

    /// Reads the RIFF header and walks the chunks up to "data". A null
    /// stream raises ArgumentException; a file that is no WAVE file, has no
    /// data chunk or declares no channels, bits or rate raises
    /// InvalidFormatException.
    void attachStream(Stream* source) override;

    AudioFormatKind getFormatKind() const override { return AudioFormatKind::Wave; }
    const WaveFormat* getWaveFormat() const override { return &m_format; }
    /// Bytes of the data chunk (cut to what the file really holds).
    std::uint32_t getSourceDataSize() const override { return m_sourceDataSize; }
    std::uint32_t getTotalUnits() const override { return m_totalUnits; }
    const void* getOnMemoryPcmBuffer() const override { return m_onMemoryPcm.get(); }
    std::uint32_t getOnMemoryPcmBufferSize() const override { return m_onMemoryPcmSize; }
    std::uint32_t getBytesPerSecond() const override;
    /// WAVE data defines no loop: always (0, 0).
    void getLoopRange(std::uint32_t* begin, std::uint32_t* length) const override;
    /// Reads the whole data chunk into memory once.
    void fillOnMemoryBuffer() override;
    /// Raw bytes of the data chunk from a byte position; never past the end
    /// of the chunk. Served from memory once the chunk has been read in.
    void readPcm(std::uint32_t position, void* buffer, std::uint32_t bufferSize, std::uint32_t* sourceRead,
                 std::uint32_t* pcmWritten) override;
    void resetDecoder() override {}

    /// Stream position of the first byte of the data chunk's payload.
    std::uint64_t getDataOffset() const { return m_dataOffset; }

private:
    void readFormatChunk(Stream& source, std::uint32_t chunkSize);

    RefPtr<Stream> m_source;
    WaveFormat m_format;
    std::uint32_t m_sourceDataSize = 0;
    std::uint64_t m_dataOffset = 0;
    std::uint32_t m_dataSize = 0;
    std::unique_ptr<std::uint8_t[]> m_onMemoryPcm;
    std::uint32_t m_onMemoryPcmSize = 0;
    std::uint32_t m_totalUnits = 0;
    Threading::Mutex m_mutex;
};

}  // namespace Nerova
