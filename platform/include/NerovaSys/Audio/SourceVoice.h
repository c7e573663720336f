#pragma once

#include <NerovaSys/Audio/PcmFormat.h>
#include <NerovaSys/Audio/Voice.h>
#include <NerovaSys/Audio/VoiceBuffer.h>

#include <atomic>
#include <memory>

namespace Nerova::Sys {

// A voice that plays PCM buffers submitted to its queue, in order. The end of
// a buffer is seen by polling getState().buffersQueued.
class SourceVoice final : public Voice {
public:
    static constexpr uint32_t MaxQueuedBuffers = 64;

    // Appends a buffer. Its regions must lie inside the data (InvalidArgument
    // otherwise); an empty buffer is accepted and counts as played at once.
    AudioResult submitSourceBuffer(const VoiceBuffer& buffer);

    // Drops the queued buffers. A stopped voice drops them all and plays the
    // next buffer from a clean start; a running voice keeps the one playing.
    AudioResult flushSourceBuffers();

private:
    friend class VoiceEngine;
    SourceVoice(Mixer& mixer, const PcmFormat& format, float maxRatio);
    ~SourceVoice() override = default;

    // Under the voice's lock, with any fade-out owed already rendered.
    void flushLocked();
    uint32_t readSource(float* interleaved, uint32_t frames) override;
    bool readsInPlace() const override { return true; }
    uint32_t readRuns(RunVisitor& visitor, uint32_t frames) override;
    // Walks the queue over up to `frames` frames as playback does (loops,
    // buffer ends), handing each contiguous run to `run`.
    template <typename Run>
    uint32_t walk(uint32_t frames, Run run);
    bool sourceIsDry() const override { return m_count == 0; }
    ReadHint nextRead(uint32_t frames) const override;
    void releaseSource() override;
    uint32_t queuedBuffers() const override { return m_count; }
    bool rampsTransport() const override { return true; }

    struct Queued {
        VoiceBuffer buffer;
        uint32_t frames = 0; // whole frames in the data
        uint32_t position = 0; // next frame to read
        uint32_t playEnd = 0;
        uint32_t loopBegin = 0;
        uint32_t loopEnd = 0;
        uint32_t loopsLeft = 0; // VoiceLoopInfinite never runs out
        bool started = false;
    };
    Queued& front() { return m_queue[m_head.load(std::memory_order_relaxed)]; }
    void popFront();
    // Under the voice's lock: room for one more entry, the queue grown if it
    // is full and below MaxQueuedBuffers. False when it cannot grow.
    bool makeRoom();

    // Head and count first: the mixer reads them every quantum, and only the
    // front of the queue behind them. The head is changed under the voice's
    // lock. The queue grows as buffers come, doubling up to the limit: a
    // sound effect queues one, and thousands of them playing at once would
    // otherwise each carry room for 64.
    std::atomic<uint32_t> m_head{0};
    uint32_t m_count = 0;
    uint32_t m_capacity = 0; // a power of two, or 0
    std::unique_ptr<Queued[]> m_queue;
};

} // namespace Nerova::Sys
