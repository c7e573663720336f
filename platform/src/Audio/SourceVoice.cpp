/*
 * Feeds a voice from a queue of caller-owned PCM buffers, each with its own play region and
 * optional loop. Submission checks a buffer and appends it to a power-of-two ring, which grows on
 * demand. Both ways of reading, converted floats or raw runs, go through one walk that advances
 * the front buffer, jumps back for loops and removes what is finished. The audio itself is not
 * copied into the queue, so a buffer's data must stay valid until its entry is removed. Submitting
 * and flushing take the state mutex here; the other methods do not lock it themselves.
 */
#include <NerovaSys/Audio/SourceVoice.h>

#include "Mixer.h"
#include "MixKernels.h"

#include <NerovaSys/Audio/AudioTestHooks.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace Nerova::Sys {

// The queue doubles up to the limit, which it meets exactly.
static_assert((SourceVoice::MaxQueuedBuffers & (SourceVoice::MaxQueuedBuffers - 1)) == 0);

SourceVoice::SourceVoice(Mixer& mixer, const PcmFormat& format, float maxRatio) :
    Voice(mixer, format, maxRatio)
{ }

AudioResult SourceVoice::submitSourceBuffer(const VoiceBuffer& buffer)
{
    if (AudioResult failure = AudioTestHooks::takeFailure(AudioOperation::SubmitBuffer); audioFailed(failure))
        return failure;
    if (!buffer.audioData && buffer.audioBytes > 0) return AudioStatus::InvalidArgument;

    Queued entry;
    entry.buffer = buffer;
    // The division drops an incomplete last frame: 10 bytes at 4 bytes per frame give 2 frames.
    entry.frames = buffer.audioBytes / getFormat().bytesPerFrame();
    // Summed in 64 bits so that a huge length is rejected below: 4294967290 + 10 would wrap to 4
    // in 32 bits and look valid.
    const uint64_t playEnd =
        buffer.playLength ? uint64_t(buffer.playBegin) + buffer.playLength : uint64_t(entry.frames);
    if (buffer.playBegin > entry.frames || playEnd > entry.frames || playEnd < buffer.playBegin)
        return AudioStatus::InvalidArgument;
    entry.position = buffer.playBegin;
    entry.playEnd = uint32_t(playEnd);
    if (buffer.loopCount > VoiceLoopInfinite) return AudioStatus::InvalidArgument;
    if (buffer.loopCount > 0) {
        const uint64_t loopEnd = buffer.loopLength ? uint64_t(buffer.loopBegin) + buffer.loopLength : playEnd;
        // An empty loop must not get in: with endless repeats walk() would jump back forever
        // without producing a frame.
        if (buffer.loopBegin < buffer.playBegin || buffer.loopBegin >= loopEnd || loopEnd > playEnd)
            return AudioStatus::InvalidArgument;
        entry.loopBegin = buffer.loopBegin;
        entry.loopEnd = uint32_t(loopEnd);
        entry.loopsLeft = buffer.loopCount;
    }
    // Nothing to play: done as soon as it is submitted.
    if (entry.playEnd == entry.position) return AudioStatus::Ok;

    std::lock_guard<std::mutex> lock(stateMutex());
    // Checked before makeRoom(), so the capacity never doubles past the limit.
    if (m_count == MaxQueuedBuffers) return AudioStatus::InvalidCall;
    if (!makeRoom()) return AudioStatus::OutOfMemory;
    // The mask wraps the index, which needs a power-of-two capacity: with capacity 4, head 3 and 2
    // queued, the new entry goes to slot 1.
    m_queue[(m_head.load(std::memory_order_relaxed) + m_count) & (m_capacity - 1)] = entry;
    ++m_count;
    noteChange();
    return AudioStatus::Ok;
}

AudioResult SourceVoice::flushSourceBuffers()
{
    if (AudioResult failure = AudioTestHooks::takeFailure(AudioOperation::FlushBuffers); audioFailed(failure))
        return failure;
    std::lock_guard<std::mutex> lock(stateMutex());
    // A stop just before still owes the frames that glide out: they are
    // rendered now, while the data is still there.
    fadeOutNow();
    flushLocked();
    return AudioStatus::Ok;
}

void SourceVoice::flushLocked()
{
    if (runningLocked() && m_count > 0 && front().started) {
        // The buffer being heard plays on; only what waits behind it goes.
        m_count = 1;
        return;
    }
    while (m_count > 0) popFront();
    // Whatever is submitted next is a new stream: no tail of the old one.
    resetPlayback();
    noteChange();
}

// Unlike flushLocked(), this also drops a buffer that is being heard.
void SourceVoice::releaseSource()
{
    while (m_count > 0) popFront();
}

void SourceVoice::popFront()
{
    const uint32_t head = m_head.load(std::memory_order_relaxed);
    m_queue[head] = Queued{};
    m_head.store((head + 1) & (m_capacity - 1), std::memory_order_relaxed);
    --m_count;
}

// Called with the ring full, it unrolls the entries in play order: at capacity 4 and head 3, slots
// 3, 0, 1, 2 become 0 to 3, hence the head returns to 0. If allocation fails, the old queue is
// left as it was.
bool SourceVoice::makeRoom()
{
    if (m_count < m_capacity) return true;
    const uint32_t capacity = m_capacity ? m_capacity * 2 : 1;
    std::unique_ptr<Queued[]> grown(new (std::nothrow) Queued[capacity]);
    if (!grown) return false;
    const uint32_t head = m_head.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < m_count; ++i) grown[i] = m_queue[(head + i) & (m_capacity - 1)];
    m_queue = std::move(grown);
    m_capacity = capacity;
    m_head.store(0, std::memory_order_relaxed);
    return true;
}

Voice::ReadHint SourceVoice::nextRead(uint32_t frames) const
{
    if (m_count == 0) return {};
    const Queued& next = m_queue[m_head.load(std::memory_order_relaxed)];
    const uint32_t segmentEnd = next.loopsLeft > 0 ? next.loopEnd : next.playEnd;
    // Happens when a read stopped exactly at the loop's end with repeats left; the next walk()
    // makes the jump.
    if (next.position >= segmentEnd) return {&next, nullptr, 0};
    const uint32_t frameBytes = getFormat().bytesPerFrame();
    return {&next, static_cast<const uint8_t*>(next.buffer.audioData) + size_t(next.position) * frameBytes,
        std::min(frames, segmentEnd - next.position) * frameBytes};
}

// Hands out contiguous runs until `frames` are produced or the queue is empty. loopsLeft counts
// jumps back, not passes: playing 0 to 30 with loop 10 to 20 and a count of 2 gives 0-20, 10-20,
// then 10-30, since the last jump leaves playEnd as the segment's end.
template <typename Run>
uint32_t SourceVoice::walk(uint32_t frames, Run run)
{
    const uint32_t frameBytes = getFormat().bytesPerFrame();
    uint32_t produced = 0;
    while (produced < frames && m_count > 0) {
        Queued& q = front();
        const uint32_t segmentEnd = q.loopsLeft > 0 ? q.loopEnd : q.playEnd;
        if (q.position >= segmentEnd) {
            if (q.loopsLeft > 0) {
                q.position = q.loopBegin;
                if (q.loopsLeft != VoiceLoopInfinite) --q.loopsLeft;
            } else {
                popFront();
            }
            continue;
        }
        const uint32_t n = std::min(frames - produced, segmentEnd - q.position);
        q.started = true;
        run(static_cast<const uint8_t*>(q.buffer.audioData) + size_t(q.position) * frameBytes, n);
        q.position += n;
        produced += n;
    }
    // A buffer read to its very end is finished now: its owner may reuse it
    // without waiting for the next quantum.
    while (m_count > 0 && front().loopsLeft == 0 && front().position >= front().playEnd) popFront();
    return produced;
}

uint32_t SourceVoice::readSource(float* interleaved, uint32_t frames)
{
    const PcmFormat& format = getFormat();
    const uint32_t channels = format.channels;
    const uint32_t produced = walk(frames, [&](const uint8_t* data, uint32_t n) {
        MixKernels::convertToFloat(
            format.kind, format.bitsPerSample, data, interleaved, size_t(n) * channels);
        interleaved += size_t(n) * channels;
    });
    // The lambda has moved `interleaved` past the converted samples, so only the shortfall is
    // silenced: 300 of 480 frames produced leaves 180 zeroed.
    std::fill(interleaved, interleaved + size_t(frames - produced) * channels, 0.0f);
    return produced;
}

// Passes on the source bytes unconverted and, unlike readSource(), adds no silence: the caller
// must handle a count below `frames`.
uint32_t SourceVoice::readRuns(RunVisitor& visitor, uint32_t frames)
{
    return walk(frames, [&](const uint8_t* data, uint32_t n) { visitor.visit(data, n); });
}

} // namespace Nerova::Sys
