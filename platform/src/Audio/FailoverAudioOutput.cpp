#include "FailoverAudioOutput.h"

#include <chrono>

namespace Nerova::Sys {

namespace {

using Clock = std::chrono::steady_clock;

// How often the device is looked at: a loss costs the playing sounds at most
// this much time.
constexpr auto WatchPeriod = std::chrono::milliseconds(20);
// How often a lost device is asked for again.
constexpr auto RetryPeriod = std::chrono::milliseconds(500);

} // namespace

FailoverAudioOutput::FailoverAudioOutput(std::unique_ptr<AudioOutput> device) :
    m_device(std::move(device)) { }

FailoverAudioOutput::~FailoverAudioOutput() { stop(); }

AudioResult FailoverAudioOutput::open(const OutputRequest& request)
{
    if (AudioResult result = m_device->open(request); audioFailed(result)) return result;
    const OutputFormat format = m_device->agreedFormat();
    m_agreed = OutputRequest{OutputKind::Device, format.sampleRate, format.channels};
    return m_null.open(m_agreed);
}

AudioResult FailoverAudioOutput::start(AudioRenderer& renderer)
{
    stop();
    AudioResult result = m_standingIn ? m_null.start(renderer) : m_device->start(renderer);
    if (audioFailed(result)) return result;
    m_stopping = false;
    try {
        m_watcher = std::thread([this, &renderer] { watch(renderer); });
    } catch (...) {
        m_device->stop();
        m_null.stop();
        return AudioStatus::Failed;
    }
    return AudioStatus::Ok;
}

void FailoverAudioOutput::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_watcher.joinable()) m_watcher.join();
    m_device->stop();
    m_null.stop();
}

void FailoverAudioOutput::watch(AudioRenderer& renderer)
{
    Clock::time_point retry = Clock::now();
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_wake.wait_for(lock, WatchPeriod, [this] { return m_stopping; })) {
        // Switching stops one output before the other starts: never two
        // pulls at once. Stop waits for this thread, so the lock is not
        // needed for the outputs themselves.
        lock.unlock();
        if (!m_standingIn && m_device->lost()) {
            standIn(renderer);
            retry = Clock::now() + RetryPeriod;
        } else if (m_standingIn && Clock::now() >= retry) {
            moveBack(renderer);
            retry = Clock::now() + RetryPeriod;
        }
        lock.lock();
    }
    m_device->releaseThreadState();
}

void FailoverAudioOutput::standIn(AudioRenderer& renderer)
{
    m_device->stop();
    // Should the null output not start either, the next look tries again.
    if (audioSucceeded(m_null.start(renderer))) m_standingIn = true;
}

void FailoverAudioOutput::moveBack(AudioRenderer& renderer)
{
    if (audioFailed(m_device->reset(m_agreed))) return;
    m_null.stop();
    if (audioSucceeded(m_device->start(renderer))) {
        m_standingIn = false;
        return;
    }
    m_null.start(renderer);
}

} // namespace Nerova::Sys
