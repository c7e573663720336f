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
    /// What any sound may decode to in memory, whatever its data's size:
    /// minutes of audio, and still far below what would hurt the host.
    static constexpr std::uint32_t MinOnMemoryPcmLimit = std::uint32_t{64} << 20;
    /// How many times its own size a sound's data may decode to in memory.
    /// The lowest Vorbis quality gives about 20 to 40 times on music and up
    /// to 150 on a faint tone; MP3 at its lowest bit rates about 16 to 96
    /// times; WAVE once. Only near silence compresses further, and a long
    /// silence is no sound to hold in memory: beyond the floor it streams.
    static constexpr std::uint32_t MaxOnMemoryExpansion = 256;

    /// The most PCM a sound of `encodedSize` bytes of data may decode to in
    /// memory: its expansion bound, never less than MinOnMemoryPcmLimit nor
    /// more than MaxOnMemoryPcmSize.
    static std::uint32_t onMemoryPcmLimit(std::uint64_t encodedSize);
    /// False when the decoder's whole sound may not be decoded into memory:
    /// PCM past its decoder's limit. MIDI, never decoded into memory, fits.
    static bool fitsInMemory(const AudioDecoder& decoder);
    /// Refuses a sound that must play from memory and does not fit (see
    /// fitsInMemory) with InvalidOperationException.
    static void checkOnMemorySize(const AudioDecoder& decoder);

    /// The limit of this sound's in-memory decode (see onMemoryPcmLimit).
    std::uint32_t getOnMemoryPcmLimit() const { return onMemoryPcmLimit(m_encodedSize); }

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
    /// least), refused past getOnMemoryPcmLimit before anything is
    /// allocated or decoded.
    std::unique_ptr<std::uint8_t[]> allocateOnMemoryPcm(std::uint32_t size) const;

    RefPtr<Stream> m_source;
    WaveFormat m_format;
    // Set at attach; a decoder may make them smaller when its data decodes
    // to less, while other threads read them.
    std::atomic<std::uint32_t> m_sourceDataSize{0};
    std::unique_ptr<std::uint8_t[]> m_onMemoryPcm;
    std::atomic<std::uint32_t> m_onMemoryPcmSize{0};
    std::atomic<std::uint32_t> m_totalUnits{0};
    /// The bytes of the source that hold the sound's data (the encoded
    /// audio, without tags or what follows it), set at attach: what the
    /// in-memory limit is measured from.
    std::uint64_t m_encodedSize = 0;
    /// Held by the reads and the in-memory decode, which share the source.
    Threading::Mutex m_mutex;

private:
    void checkFitsInMemory(std::uint32_t size) const;
};

} // namespace Nerova
