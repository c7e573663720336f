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
// quantum, into the bus of the mastering voice.
//
// Three locks, taken in this order: the render lock, held while the output
// pulls (a voice that renders ahead, a synthesizer, fills its buffer under it
// alone); the mixer mutex, held for the mix of each quantum, which guards the
// voice list and the memory all voices share; and each voice's own lock,
// held by the mixer only while it mixes that voice. A host call on a voice
// takes that voice's lock, so it waits for one voice's share of a quantum at
// most, never for the whole mix or a synthesizer's rendering.
//
// Voices come and go the same way: a new voice is handed to the mixer, and a
// destroyed one retired to it, without its mutex; the mixer attaches the new
// ones at the start of its next quantum, and frees the retired ones there,
// after the last quantum that could have read them.
class Mixer final : public AudioRenderer {
public:
    Mixer(uint32_t channels, uint32_t sampleRate);

    std::mutex& mutex() { return m_mutex; }
    uint32_t channels() const { return m_channels; }
    uint32_t sampleRate() const { return m_sampleRate; }
    uint32_t quantumFrames() const { return m_quantum; }

    // Taken to retire `voice`: the render lock if the voice renders ahead (no
    // rendering of it is then in flight, and none starts before the mixer
    // has freed it), nothing otherwise.
    std::unique_lock<std::mutex> holdRenderingOf(const Voice& voice);
    // Both locks, to delete every voice.
    std::unique_lock<std::mutex> holdRendering() { return std::unique_lock<std::mutex>(m_renderMutex); }

    // From any thread, without waiting for the mixer: a new voice, mixed
    // from the next quantum on; a voice the host has let go of, which nothing
    // but the mixer touches from then on. The mixer frees it at the start of
    // its next quantum, or at once when it is not at work (`rendering` holds
    // the render lock if the caller took it). An `audible` voice has a last
    // glide to be heard: an output resting on the mixer pulls again for it.
    void handOver(Voice* voice);
    void retire(Voice* voice, bool audible, std::unique_lock<std::mutex>& rendering);

    // With both locks held: deletes every voice (the engine is going away).
    void destroyVoices();
    void setMastering(const MasteringVoice* voice) { m_mastering.store(voice, std::memory_order_release); }
    // Readable without the mutex, to compare with.
    const MasteringVoice* mastering() const { return m_mastering.load(std::memory_order_acquire); }
    // Once the output stops for good: nothing the voices do from then on is
    // heard, and a quantum in flight ends early.
    void silence() { m_silenced.store(true, std::memory_order_relaxed); }
    bool silenced() const { return m_silenced.load(std::memory_order_relaxed); }

    // Takes the render lock; mixes whole quanta (under the mutex) and hands
    // them out in any sizes.
    void render(float* interleaved, uint32_t frames) override;
    uint64_t renderedFrames() const { return m_rendered.load(std::memory_order_relaxed); }
    // Takes both locks; true while no voice has anything to give.
    bool restUntilWork(RenderWaker* waker) override;
    // From any thread, after a voice's change under its own lock that may
    // give it something again (it started, it owes a glide out, it got data):
    // an output resting on the mixer pulls again.
    void wakeOutput()
    {
        if (RenderWaker* waker = m_waker.exchange(nullptr)) waker->wake();
    }

private:
    bool handOversWaiting() const
    {
        return m_arriving.load(std::memory_order_relaxed) || m_retiring.load(std::memory_order_relaxed);
    }
    // With both locks held: attaches the voices handed over, and detaches and
    // deletes those retired, whose last frames go to the next quantum.
    void takeHandOvers();
    void attach(Voice* voice);
    // Closes the gaps destroyed voices left in the list; answers the entries
    // it walked.
    uint64_t closeGaps();
    void renderAhead();
    void mixQuantum();

    const uint32_t m_channels;
    const uint32_t m_sampleRate;
    const uint32_t m_quantum;
    std::mutex m_renderMutex;
    std::mutex m_mutex;
    std::vector<Voice*> m_voices; // null where a destroyed voice stood
    size_t m_gaps = 0;
    std::vector<Voice*> m_renderingAhead; // under both locks
    // Voices handed over and retired, not yet taken: lists linked through the
    // voices, pushed by any thread and taken whole by the mixer.
    std::atomic<Voice*> m_arriving{nullptr};
    std::atomic<Voice*> m_retiring{nullptr};
    std::atomic<const MasteringVoice*> m_mastering{nullptr};
    std::atomic<bool> m_silenced{false};
    std::vector<float> m_bus;
    std::vector<float> m_workspace; // sized for the hungriest voice attached
    std::vector<float> m_scratch;
    std::vector<float> m_tail; // frames of retired voices owed to the next quantum
    bool m_tailPending = false;
    std::vector<float> m_mixed; // the last quantum, clipped; under the render lock
    uint32_t m_mixedOffset = 0; // frames of it already handed out
    std::atomic<uint64_t> m_rendered{0};
    // The output resting until a voice has something: armed before the
    // voices are asked, so a voice that changes after its answer finds it.
    std::atomic<RenderWaker*> m_waker{nullptr};
};

} // namespace Nerova::Sys
