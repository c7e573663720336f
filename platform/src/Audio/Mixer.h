#pragma once

#include "AudioRenderer.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace Nerova::Sys {

class MasteringVoice;
class Voice;

// What a voice mixes into in one quantum, and the memory it may use for it:
// shared by all voices, so that it stays in the cache however many play.
struct MixQuantum {
    float* bus;
    uint32_t busChannels;
    uint32_t busRate;
    uint32_t frames;
    float* workspace; // a voice's resampler input
    float* scratch;   // a voice's frames at the bus rate
};

// The mixing core: the voices attached to it, summed in float, quantum by
// quantum, into the bus of the mastering voice. Its mutex guards every voice's
// state; it is the innermost lock of the audio layer.
class Mixer final : public AudioRenderer {
public:
    Mixer(uint32_t channels, uint32_t sampleRate);

    std::mutex& mutex() { return mutex_; }
    uint32_t channels() const { return channels_; }
    uint32_t sampleRate() const { return sampleRate_; }
    uint32_t quantumFrames() const { return quantum_; }

    // The following need the mutex held.
    void attach(Voice* voice);
    void detach(Voice* voice);
    // Deletes the voices still attached (the engine is going away).
    void destroyVoices();
    void setMastering(const MasteringVoice* voice) { mastering_.store(voice, std::memory_order_release); }
    // Where a voice that must stop between quanta mixes its last frames: they
    // are added to the start of the next quantum.
    MixQuantum tailQuantum();
    // Readable without the mutex, to compare with.
    const MasteringVoice* mastering() const { return mastering_.load(std::memory_order_acquire); }

    // Takes the mutex; mixes whole quanta and hands them out in any sizes.
    void render(float* interleaved, uint32_t frames) override;
    uint64_t renderedFrames() const { return rendered_.load(std::memory_order_relaxed); }
    // Takes the mutex; true while no voice has anything to give.
    bool restUntilWork(RenderWaker* waker) override;
    // Needs the mutex held: a voice may have something to give again (it
    // started, it owes a glide out, it got data), so an output resting on
    // the mixer pulls again.
    void wakeOutput()
    {
        if (waker_) std::exchange(waker_, nullptr)->wake();
    }

private:
    void mixQuantum();

    const uint32_t channels_;
    const uint32_t sampleRate_;
    const uint32_t quantum_;
    std::mutex mutex_;
    std::vector<Voice*> voices_;
    std::atomic<const MasteringVoice*> mastering_{nullptr};
    std::vector<float> bus_;
    std::vector<float> workspace_; // sized for the hungriest voice attached
    std::vector<float> scratch_;
    std::vector<float> tail_;      // frames owed to the next quantum
    bool tailPending_ = false;
    std::vector<float> mixed_;     // the last quantum, clipped
    uint32_t mixedOffset_ = 0;     // frames of it already handed out
    std::atomic<uint64_t> rendered_{0};
    RenderWaker* waker_ = nullptr; // the output resting until a voice has something
};

} // namespace Nerova::Sys
