#include "NullAudioOutput.h"

#include <chrono>

namespace Nerova::Sys {

NullAudioOutput::~NullAudioOutput() { stop(); }

AudioResult NullAudioOutput::open(const OutputRequest& request)
{
    if (AudioResult result = checkRequestedFormat(request); audioFailed(result)) return result;
    format_.sampleRate = request.sampleRate;
    format_.channels = request.channels;
    format_.deviceId = "null";
    format_.displayName = "No audio device (silent output)";
    block_ = request.sampleRate / 100; // 10 ms
    return AudioStatus::Ok;
}

AudioResult NullAudioOutput::start(AudioRenderer& renderer)
{
    stop();
    stopping_ = false;
    try {
        thread_ = std::thread([this, &renderer] { run(renderer); });
    } catch (...) {
        return AudioStatus::Failed;
    }
    return AudioStatus::Ok;
}

void NullAudioOutput::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void NullAudioOutput::wake()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        woken_ = true;
    }
    wake_.notify_all();
}

void NullAudioOutput::run(AudioRenderer& renderer)
{
    using Clock = std::chrono::steady_clock;
    const uint64_t rate = format_.sampleRate;
    // One block of real time, rounded up: a start this far back finds a
    // whole block due.
    const auto blockTime = std::chrono::nanoseconds((uint64_t(block_) * 1000000000u + rate - 1) / rate);
    std::vector<float> sink(size_t(block_) * format_.channels);
    Clock::time_point base = Clock::now();
    uint64_t done = 0; // frames rendered since `base`
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - base).count();
        const uint64_t due = uint64_t(elapsed) * rate / 1000000000u;
        if (due >= done + block_) {
            lock.unlock();
            while (due >= done + block_) {
                renderer.render(sink.data(), block_);
                done += block_;
            }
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
        woken_ = false;
        lock.unlock();
        const bool rest = renderer.restUntilWork(this);
        lock.lock();
        if (rest) {
            wake_.wait(lock, [this] { return woken_ || stopping_; });
            // What was slept through is not made up; the first block plays
            // at once and real-time pace holds from there.
            base = Clock::now() - blockTime;
            done = 0;
            continue;
        }
        // Asleep until the next whole block is due, rounded up so that the
        // wake finds it due: one wake per block.
        const uint64_t nextDue = ((done + block_) * 1000000000u + rate - 1) / rate;
        wake_.wait_until(lock, base + std::chrono::nanoseconds(nextDue), [this] { return stopping_; });
    }
    lock.unlock();
    renderer.restUntilWork(nullptr);
}

} // namespace Nerova::Sys
