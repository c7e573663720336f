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

void NullAudioOutput::run(AudioRenderer& renderer)
{
    using Clock = std::chrono::steady_clock;
    const uint64_t rate = format_.sampleRate;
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
        // Asleep until the next whole block is due, rounded up so that the
        // wake finds it due: one wake per block.
        const uint64_t nextDue = ((done + block_) * 1000000000u + rate - 1) / rate;
        wake_.wait_until(lock, base + std::chrono::nanoseconds(nextDue), [this] { return stopping_; });
    }
}

} // namespace Nerova::Sys
