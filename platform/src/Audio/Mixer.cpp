#include "Mixer.h"

#include "MixKernels.h"

#include <NerovaSys/Audio/PcmFormat.h>
#include <NerovaSys/Audio/Voice.h>

#include <algorithm>
#include <cstring>

namespace Nerova::Sys {

namespace {

// Ten milliseconds per quantum: short enough that a change made between two
// quanta is heard at once, long enough to keep the per-voice overhead low.
uint32_t quantumFor(uint32_t sampleRate) { return std::max<uint32_t>(16, sampleRate / 100); }

} // namespace

Mixer::Mixer(uint32_t channels, uint32_t sampleRate)
    : channels_(channels), sampleRate_(sampleRate), quantum_(quantumFor(sampleRate)),
      bus_(size_t(quantum_) * channels), scratch_(size_t(quantum_) * PcmFormat::MaxChannels),
      tail_(size_t(quantum_) * channels), mixed_(size_t(quantum_) * channels)
{
    voices_.reserve(64);
    mixedOffset_ = quantum_; // nothing mixed yet
}

void Mixer::attach(Voice* voice)
{
    if (voice->workspaceSamples() > workspace_.size()) workspace_.resize(voice->workspaceSamples());
    voices_.push_back(voice);
}

void Mixer::detach(Voice* voice)
{
    auto it = std::find(voices_.begin(), voices_.end(), voice);
    if (it != voices_.end()) voices_.erase(it);
}

void Mixer::destroyVoices()
{
    for (Voice* voice : voices_) delete voice;
    voices_.clear();
}

MixQuantum Mixer::tailQuantum()
{
    tailPending_ = true;
    return MixQuantum{tail_.data(), channels_, sampleRate_, quantum_, workspace_.data(), scratch_.data()};
}

void Mixer::render(float* interleaved, uint32_t frames)
{
    std::lock_guard<std::mutex> lock(mutex_);
    while (frames > 0) {
        if (mixedOffset_ == quantum_) {
            mixQuantum();
            mixedOffset_ = 0;
        }
        const uint32_t n = std::min(frames, quantum_ - mixedOffset_);
        std::memcpy(interleaved, &mixed_[size_t(mixedOffset_) * channels_], sizeof(float) * n * channels_);
        interleaved += size_t(n) * channels_;
        mixedOffset_ += n;
        frames -= n;
        rendered_.fetch_add(n, std::memory_order_relaxed);
    }
}

bool Mixer::restUntilWork(RenderWaker* waker)
{
    std::lock_guard<std::mutex> lock(mutex_);
    waker_ = nullptr;
    // Frames a stop owes to the next quantum, or a voice with anything to
    // give, keep the output pulling.
    if (!waker || tailPending_ ||
        std::any_of(voices_.begin(), voices_.end(), [](const Voice* voice) { return voice->wantsMixing(); }))
        return false;
    waker_ = waker;
    return true;
}

void Mixer::mixQuantum()
{
    if (tailPending_) {
        std::copy(tail_.begin(), tail_.end(), bus_.begin());
        std::fill(tail_.begin(), tail_.end(), 0.0f);
        tailPending_ = false;
    } else {
        std::fill(bus_.begin(), bus_.end(), 0.0f);
    }
    // Without a mastering voice nothing is routed anywhere: silence, and the
    // voices hold their place.
    if (mastering_) {
        const MixQuantum quantum{bus_.data(), channels_, sampleRate_, quantum_, workspace_.data(), scratch_.data()};
        for (Voice* voice : voices_) voice->mix(quantum);
    }
    MixKernels::clipToOutput(bus_.data(), mixed_.data(), bus_.size());
}

} // namespace Nerova::Sys
