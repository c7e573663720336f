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

FailoverAudioOutput::FailoverAudioOutput(std::unique_ptr<AudioOutput> device) : device_(std::move(device)) {}

FailoverAudioOutput::~FailoverAudioOutput() { stop(); }

AudioResult FailoverAudioOutput::open(const OutputRequest& request)
{
    if (AudioResult result = device_->open(request); audioFailed(result)) return result;
    const OutputFormat format = device_->agreedFormat();
    agreed_ = OutputRequest{OutputKind::Device, format.sampleRate, format.channels};
    return null_.open(agreed_);
}

AudioResult FailoverAudioOutput::start(AudioRenderer& renderer)
{
    stop();
    AudioResult result = standingIn_ ? null_.start(renderer) : device_->start(renderer);
    if (audioFailed(result)) return result;
    stopping_ = false;
    try {
        watcher_ = std::thread([this, &renderer] { watch(renderer); });
    } catch (...) {
        device_->stop();
        null_.stop();
        return AudioStatus::Failed;
    }
    return AudioStatus::Ok;
}

void FailoverAudioOutput::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (watcher_.joinable()) watcher_.join();
    device_->stop();
    null_.stop();
}

void FailoverAudioOutput::watch(AudioRenderer& renderer)
{
    Clock::time_point retry = Clock::now();
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, WatchPeriod, [this] { return stopping_; })) {
        // Switching stops one output before the other starts: never two
        // pulls at once. Stop waits for this thread, so the lock is not
        // needed for the outputs themselves.
        lock.unlock();
        if (!standingIn_ && device_->lost()) {
            standIn(renderer);
            retry = Clock::now() + RetryPeriod;
        } else if (standingIn_ && Clock::now() >= retry) {
            moveBack(renderer);
            retry = Clock::now() + RetryPeriod;
        }
        lock.lock();
    }
    device_->releaseThreadState();
}

void FailoverAudioOutput::standIn(AudioRenderer& renderer)
{
    device_->stop();
    // Should the null output not start either, the next look tries again.
    if (audioSucceeded(null_.start(renderer))) standingIn_ = true;
}

void FailoverAudioOutput::moveBack(AudioRenderer& renderer)
{
    if (audioFailed(device_->reset(agreed_))) return;
    null_.stop();
    if (audioSucceeded(device_->start(renderer))) {
        standingIn_ = false;
        return;
    }
    null_.start(renderer);
}

} // namespace Nerova::Sys
