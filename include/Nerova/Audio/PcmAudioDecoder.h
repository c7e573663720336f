// The state every decoder of PCM-producing data shares (WAVE, Ogg Vorbis,
// MP3): the source, the PCM format it decodes to, its sizes and the decoded
// PCM once it is in memory. Each decoder adds what its format needs.
#pragma once

#include <Nerova/Audio/AudioDecoder.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/IO/Stream.h>
#include <Nerova/Threading/Mutex.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace Nerova {

class PcmAudioDecoder : public AudioDecoder {
public:
    /// The most PCM one in-memory decode holds. Sounds played from memory
    /// are effects and short loops, a few megabytes; a file that decodes
    /// to more (a long piece of music, or a few kilobytes of packets that
    /// each decode to a whole block) is streamed or refused instead.
    static constexpr std::uint32_t MaxOnMemoryPcmSize = std::uint32_t{256} << 20;
    /// Refuses a sound of `size` bytes of PCM where it must play from
    /// memory: past MaxOnMemoryPcmSize, InvalidOperationException.
    static void checkOnMemorySize(std::uint32_t size);

    const WaveFormat* getWaveFormat() const override { return &m_format; }
    std::uint32_t getSourceDataSize() const override { return m_sourceDataSize; }
    std::uint32_t getTotalUnits() const override { return m_totalUnits; }
    const void* getOnMemoryPcmBuffer() const override { return m_onMemoryPcm.get(); }
    std::uint32_t getOnMemoryPcmBufferSize() const override { return m_onMemoryPcmSize; }
    /// Data that defines no loop answers (0, 0).
    void getLoopRange(std::uint32_t* begin, std::uint32_t* length) const override;

protected:
    PcmAudioDecoder();
    ~PcmAudioDecoder() override;

    /// The buffer of a whole in-memory decode of `size` bytes (one byte at
    /// least), refused by checkOnMemorySize before anything is allocated or
    /// decoded.
    static std::unique_ptr<std::uint8_t[]> allocateOnMemoryPcm(std::uint32_t size);

    RefPtr<Stream> m_source;
    WaveFormat m_format;
    // Set at attach; a decoder may make them smaller when its data decodes
    // to less, while other threads read them.
    std::atomic<std::uint32_t> m_sourceDataSize{0};
    std::unique_ptr<std::uint8_t[]> m_onMemoryPcm;
    std::atomic<std::uint32_t> m_onMemoryPcmSize{0};
    std::atomic<std::uint32_t> m_totalUnits{0};
    /// Held by the reads and the in-memory decode, which share the source.
    Threading::Mutex m_mutex;
};

} // namespace Nerova
