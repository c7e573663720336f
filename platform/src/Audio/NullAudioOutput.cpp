#include "NullAudioOutput.h"

#include <chrono>

namespace Nerova::Sys {

NullAudioOutput::~NullAudioOutput() { stop(); }

AudioResult NullAudioOutput::open(const OutputRequest& request)
{
    if (AudioResult result = checkRequestedFormat(request); audioFailed(result)) return result;
    m_format.sampleRate = request.sampleRate;
    m_format.channels = request.channels;
    m_format.deviceId = "null";
    m_format.displayName = "No audio device (silent output)";
    m_block = request.sampleRate / 100; // 10 ms
    return AudioStatus::Ok;
}

AudioResult NullAudioOutput::start(AudioRenderer& renderer)
{
    stop();
    m_stopping = false;
    try {
        // Made here, where a failure is an answer: the thread has no one to
        // hand one to.
        m_sink.assign(size_t(m_block) * m_format.channels, 0.0f);
        m_thread = std::thread([this, &renderer] { run(renderer); });
    } catch (...) {
        return AudioStatus::Failed;
    }
    return AudioStatus::Ok;
}

void NullAudioOutput::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void NullAudioOutput::wake()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_woken = true;
    }
    m_wake.notify_all();
}

void NullAudioOutput::run(AudioRenderer& renderer)
{
    using Clock = std::chrono::steady_clock;
    const uint64_t rate = m_format.sampleRate;
    // One block of real time, rounded up: a start this far back finds a
    // whole block due.
    const auto blockTime = std::chrono::nanoseconds((uint64_t(m_block) * 1000000000u + rate - 1) / rate);
    Clock::time_point base = Clock::now();
    uint64_t done = 0; // frames rendered since `base`
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - base).count();
        const uint64_t due = uint64_t(elapsed) * rate / 1000000000u;
        // One block at a time, even when several are due (the thread was held
        // up): the renderer is asked after each whether it has anything left,
        // so that a sound that has ended is not followed by blocks of silence
        // nobody hears. The wait below returns at once while more are due.
        if (due >= done + m_block) {
            lock.unlock();
            renderer.render(m_sink.data(), m_block);
            done += m_block;
            lock.lock();
        }
        // Whole seconds out of both counts: the ratio stays exact.
        while (done >= rate) {
            base += std::chrono::seconds(1);
            done -= rate;
        }
        // Nothing to play: asleep until something is. The renderer decides
        // and arms the wake under its own lock, so a voice started in
        // between still wakes this thread.
        m_woken = false;
        lock.unlock();
        const bool rest = renderer.restUntilWork(this);
        lock.lock();
        if (rest) {
            m_wake.wait(lock, [this] { return m_woken || m_stopping; });
            // What was slept through is not made up; the first block plays
            // at once and real-time pace holds from there.
            base = Clock::now() - blockTime;
            done = 0;
            continue;
        }
        // Asleep until the next whole block is due, rounded up so that the
        // wake finds it due: one wake per block.
        const uint64_t nextDue = ((done + m_block) * 1000000000u + rate - 1) / rate;
        m_wake.wait_until(lock, base + std::chrono::nanoseconds(nextDue), [this] { return m_stopping; });
    }
    lock.unlock();
    renderer.restUntilWork(nullptr);
}

} // namespace Nerova::Sys
