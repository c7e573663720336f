/*
 * Decodes one stretch of a stream before its player asks for it, on a pool worker or, when none
 * has begun, on the player's own thread inside take(). claim() moves the state from Queued to
 * Running for one thread only, and decode() moves it on to Done. A successful take() and a
 * cancel() both leave it Cancelled, after waiting out a running decode. A read chained with
 * follow() is run by the worker that has finished with this one.
 */
#include <Nerova/Audio/XAudio2/StreamReadAhead.h>

#include <Nerova/Audio/XAudio2/DecoderReadTurns.h>

#include <new>
#include <utility>

namespace Nerova {

void StreamReadAhead::read(AudioDecoder& decoder, std::uint32_t restartAt, std::uint32_t position,
    void* buffer, std::uint32_t size, std::uint32_t* sourceRead, std::uint32_t* pcmWritten)
{
    if (restartAt != NoRestart) {
        decoder.resetDecoder();
        // The frames before the position shape what it decodes to (an MP3
        // frame takes bits from the frames before it and overlaps their
        // sound): they are decoded again, into the buffer the read fills.
        for (std::uint32_t at = restartAt; at < position;) {
            // With restartAt 0, position 2048 and reads that consume 1024 each, the reads at 0 and
            // 1024 are dropped and the one at 2048 is kept.
            std::uint32_t dropped = 0;
            std::uint32_t unused = 0;
            decoder.readPcm(at, buffer, size, &dropped, &unused);
            // A read that consumes nothing would leave the loop at the same place for good.
            if (dropped == 0) {
                break;
            }
            at += dropped;
        }
    }
    decoder.readPcm(position, buffer, size, sourceRead, pcmWritten);
}

StreamReadAhead::StreamReadAhead(AudioDecoder* decoder, std::shared_ptr<DecoderReadTurns> turns,
    const void* reader, std::uint32_t position, std::uint32_t restartAt, std::uint32_t size,
    std::vector<std::uint8_t> buffer) :
    m_decoder(decoder, true),
    m_turns(std::move(turns)), m_reader(reader), m_position(position), m_restartAt(restartAt), m_size(size),
    m_buffer(std::move(buffer))
{
    m_buffer.resize(size);
}

StreamReadAhead::~StreamReadAhead() = default;

bool StreamReadAhead::claim()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state != State::Queued) {
        return false;
    }
    m_state = State::Running;
    return true;
}

void StreamReadAhead::decode()
{
    try {
        // The turns keep other readers of the same decoder out during the read, and skip the
        // restart when this reader goes on exactly where it ended.
        if (m_turns) {
            m_turns->read(*m_decoder, m_reader, m_restartAt, m_position, m_buffer.data(), m_size,
                &m_sourceRead, &m_pcmWritten);
        } else {
            read(*m_decoder, m_restartAt, m_position, m_buffer.data(), m_size, &m_sourceRead, &m_pcmWritten);
        }
    } catch (const OutOfMemoryException&) {
        m_failedForMemory = true;
    } catch (const Exception& e) {
        // Copying the exception may itself fail; the flag then stands in for it, as setting it
        // needs no memory.
        try {
            m_failure.reset(e.copy());
        } catch (...) {
            m_failedForMemory = true;
        }
    } catch (const std::bad_alloc&) {
        m_failedForMemory = true;
    } catch (...) {
        m_foreignFailure = std::current_exception();
    }
    {
        // The results are written without the lock, by the one thread that claimed the read.
        // Setting Done under it makes them visible to the thread that waits.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state = State::Done;
    }
    m_settled.notify_all();
}

void StreamReadAhead::runOnWorker()
{
    if (claim()) {
        decode();
    }
    // Released even when claim() failed: the player may have decoded or cancelled this read, and
    // its follower still needs a worker.
    if (std::shared_ptr<StreamReadAhead> next = releaseFollower()) {
        next->runOnWorker();
    }
}

bool StreamReadAhead::follow(std::shared_ptr<StreamReadAhead> next)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Once the read is Done the worker may already have looked for a follower, so the caller is
    // told to place the next one elsewhere.
    if (m_state != State::Queued && m_state != State::Running) {
        return false;
    }
    m_follower = std::move(next);
    return true;
}

std::shared_ptr<StreamReadAhead> StreamReadAhead::releaseFollower()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::move(m_follower);
}

void StreamReadAhead::waitUntilSettled(std::unique_lock<std::mutex>& lock)
{
    m_settled.wait(lock, [this] { return m_state != State::Running; });
}

bool StreamReadAhead::take(std::uint32_t position, std::uint32_t restartAt, std::uint32_t size,
    std::vector<std::uint8_t>& into, std::uint32_t* sourceRead, std::uint32_t* pcmWritten)
{
    if (position != m_position || restartAt != m_restartAt || size != m_size) {
        return false;
    }
    // No worker got to it yet: decoding it here beats waiting for one.
    if (claim()) {
        decode();
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    waitUntilSettled(lock);
    if (m_state != State::Done) {
        return false;
    }
    // Set before a kept failure is thrown, so that it is reported once and a second take() returns
    // false.
    m_state = State::Cancelled;
    if (m_failure) {
        m_failure->raise();
    }
    if (m_failedForMemory) {
        NR_THROW(OutOfMemoryException);
    }
    if (m_foreignFailure) {
        std::rethrow_exception(m_foreignFailure);
    }
    // The caller's old storage stays here, where cancel() can hand it back for another read.
    std::swap(into, m_buffer);
    *sourceRead = m_sourceRead;
    *pcmWritten = m_pcmWritten;
    return true;
}

std::vector<std::uint8_t> StreamReadAhead::cancel()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    waitUntilSettled(lock);
    // A read still Queued is never decoded after this, because claim() refuses it, so its buffer
    // can be moved out.
    m_state = State::Cancelled;
    return std::move(m_buffer);
}

} // namespace Nerova
