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
    float* scratch; // a voice's frames at the bus rate
};

// The mixing core: the voices attached to it, summed in float, quantum by
// quantum, into the bus of the mastering voice. Its mutex guards every voice's
// state; it is the innermost lock of the audio layer.
class Mixer final : public AudioRenderer {
public:
    Mixer(uint32_t channels, uint32_t sampleRate);

    std::mutex& mutex() { return m_mutex; }
    uint32_t channels() const { return m_channels; }
    uint32_t sampleRate() const { return m_sampleRate; }
    uint32_t quantumFrames() const { return m_quantum; }

    // The following need the mutex held.
    void attach(Voice* voice);
    void detach(Voice* voice);
    // Deletes the voices still attached (the engine is going away).
    void destroyVoices();
    void setMastering(const MasteringVoice* voice) { m_mastering.store(voice, std::memory_order_release); }
    // Where a voice that must stop between quanta mixes its last frames: they
    // are added to the start of the next quantum.
    MixQuantum tailQuantum();
    // Readable without the mutex, to compare with.
    const MasteringVoice* mastering() const { return m_mastering.load(std::memory_order_acquire); }

    // Takes the mutex; mixes whole quanta and hands them out in any sizes.
    void render(float* interleaved, uint32_t frames) override;
    uint64_t renderedFrames() const { return m_rendered.load(std::memory_order_relaxed); }
    // Takes the mutex; true while no voice has anything to give.
    bool restUntilWork(RenderWaker* waker) override;
    // Needs the mutex held: a voice may have something to give again (it
    // started, it owes a glide out, it got data), so an output resting on
    // the mixer pulls again.
    void wakeOutput()
    {
        if (m_waker) std::exchange(m_waker, nullptr)->wake();
    }

private:
    void mixQuantum();

    const uint32_t m_channels;
    const uint32_t m_sampleRate;
    const uint32_t m_quantum;
    std::mutex m_mutex;
    std::vector<Voice*> m_voices;
    std::atomic<const MasteringVoice*> m_mastering{nullptr};
    std::vector<float> m_bus;
    std::vector<float> m_workspace; // sized for the hungriest voice attached
    std::vector<float> m_scratch;
    std::vector<float> m_tail; // frames owed to the next quantum
    bool m_tailPending = false;
    std::vector<float> m_mixed; // the last quantum, clipped
    uint32_t m_mixedOffset = 0; // frames of it already handed out
    std::atomic<uint64_t> m_rendered{0};
    RenderWaker* m_waker = nullptr; // the output resting until a voice has something
};

} // namespace Nerova::Sys
