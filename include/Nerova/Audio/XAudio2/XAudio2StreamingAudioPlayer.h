// Plays long sounds by decoding one second at a time into two alternating
// buffers, following the loop range as it refills. The read each refill
// will make is decoded ahead on the device's decode pool, right after the
// refill before it; the refill uses it when it makes that very read.
#pragma once

#include <Nerova/Audio/XAudio2/XAudio2AudioPlayerBase.h>
#include <Nerova/Threading/Mutex.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Nerova {

class StreamReadAhead;

class XAudio2StreamingAudioPlayer : public XAudio2AudioPlayerBase {
public:
    explicit XAudio2StreamingAudioPlayer(XAudio2AudioDevice* device);
    ~XAudio2StreamingAudioPlayer() override;

    /// Allocates the two buffers of one second each.
    void initializeDecoder(AudioDecoder* decoder, bool enable3D) override;

    /// The loop values are read at every refill.
    void play() override;
    /// Also drops the read decoded ahead.
    void stop() override;
    bool polling() override;

    uint32_t getBufferSize() const { return m_bufferSize; }

private:
    /// Decodes the next piece into the free buffer and submits it.
    void readNextBuffer();
    /// Back to the loop start (or the start of the data) for the next pass.
    void wrapToLoopStart();
    /// The decoder's read into the fill buffer, from the read decoded ahead
    /// when it is this one.
    void readPcm(uint32_t position, uint32_t* read, uint32_t* written);
    /// Queues the next refill's first read on the decode pool.
    void startReadAhead();
    /// Drops the read decoded ahead; no worker touches the decoder after.
    void cancelReadAhead();

    Threading::Mutex m_refillMutex;
    std::vector<uint8_t> m_submittedBuffer;
    std::vector<uint8_t> m_fillBuffer;
    /// The third buffer, which the read decoded ahead fills.
    std::vector<uint8_t> m_spareBuffer;
    std::shared_ptr<StreamReadAhead> m_readAhead;
    uint32_t m_bufferSize = 0;
    uint32_t m_readPosition = 0;
    uint32_t m_loopStartOffset = 0;
    uint32_t m_loopStartReadPosition = 0;
    // PCM bytes decoded before the read at m_loopStartReadPosition: where the
    // byte count of a pass restarts when it wraps (source positions need not
    // be PCM bytes).
    uint32_t m_loopStartPcm = 0;
    uint32_t m_endPosition = 0;
    uint32_t m_pcmWritten = 0;
    bool m_endReached = false;
    bool m_loopStartFound = false;
    // The next pass starts at a loop start that no pass has located yet.
    bool m_seekingLoopStart = false;
};

} // namespace Nerova
