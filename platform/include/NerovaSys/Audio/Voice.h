#pragma once

#include <NerovaSys/Audio/AudioResult.h>
#include <NerovaSys/Audio/PcmFormat.h>
#include <NerovaSys/Audio/Resampler.h>
#include <NerovaSys/Audio/VoiceBuffer.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Nerova::Sys {

class Mixer;
class MasteringVoice;
struct MixQuantum;

// What every voice that plays into the mastering voice has: start and stop,
// volume, frequency ratio, output matrix, state and destruction. Calls may
// come from any thread and take effect at the next mixing quantum. Volume,
// ratio and matrix (and their getters) never wait for the mixer; the other
// calls take its mutex briefly.
class Voice {
public:
    static constexpr uint32_t MaxOutputChannels = 8;

    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    // Starts or resumes playback. Stop keeps the queued data and the position,
    // so a later start continues where the voice stopped. A source voice
    // glides out over a few milliseconds when stopped (or destroyed) while
    // heard, and back in when it resumes; its position counts those frames,
    // so a resume plays on from the frame after the last one heard. The
    // first start of a stream plays its first frame at full level.
    AudioResult start();
    AudioResult stop();
    bool isRunning() const;

    // Linear gain; any finite value (negative inverts the phase). Changes ramp
    // over a short block so they do not click.
    AudioResult setVolume(float volume);
    float getVolume() const;

    // Playback speed and pitch; 1.0 plays at the voice's own rate. Values
    // outside [MinFrequencyRatio, max] are limited to that range, not refused.
    AudioResult setFrequencyRatio(float ratio);
    float getFrequencyRatio() const;
    float getMaxFrequencyRatio() const { return m_maxRatio; }
    static constexpr float MinFrequencyRatio = 1.0f / 1024.0f;

    // Levels from each source channel to each channel of `destination` (the
    // engine's mastering voice): levels[d * sourceChannels + s] is the gain of
    // source channel s in destination channel d. The counts must match the two
    // voices. Changes ramp like the volume.
    AudioResult setOutputMatrix(const MasteringVoice* destination, uint32_t sourceChannels,
        uint32_t destinationChannels, const float* levels);
    // Copies the current matrix (destinationChannels * sourceChannels levels).
    void getOutputMatrix(uint32_t destinationChannels, float* levels) const;

    void getState(VoiceState& state) const;

    uint32_t getChannelCount() const { return m_format.channels; }
    uint32_t getSampleRate() const { return m_format.sampleRate; }
    // The samples the voice reads: the submitted PCM, or float for a generator.
    const PcmFormat& getFormat() const { return m_format; }

    // Detaches the voice from the mixer and deletes it. Once it returns the
    // mixer no longer reads the voice's buffers or calls its generator.
    void destroy();

protected:
    Voice(Mixer& mixer, const PcmFormat& format, float maxRatio);
    virtual ~Voice();

    // Called under the mixer mutex. Fills `frames` interleaved float frames
    // of the voice's own format and answers how many were real data.
    virtual uint32_t readSource(float* interleaved, uint32_t frames) = 0;
    // Where a source can hand out its PCM in place, runs of contiguous frames
    // go to a visitor instead, so that a voice at its own rate mixes straight
    // from the caller's memory into the bus.
    class RunVisitor {
    public:
        virtual void visit(const uint8_t* pcm, uint32_t frames) = 0;

    protected:
        ~RunVisitor() = default;
    };
    virtual bool readsInPlace() const { return false; }
    // Hands out up to `frames` frames, advancing as readSource() would, and
    // answers how many there were (fewer once the source runs dry).
    virtual uint32_t readRuns(RunVisitor& visitor, uint32_t frames)
    {
        (void)visitor;
        (void)frames;
        return 0;
    }
    // True while the source has nothing to give (a starved or finished queue).
    virtual bool sourceIsDry() const = 0;
    // Buffers waiting or playing, for the state query; under the mixer mutex.
    virtual uint32_t queuedBuffers() const { return 0; }
    // Whether start and stop glide in and out rather than cut.
    virtual bool rampsTransport() const { return false; }
    // Under the mixer mutex: plays the fade-out a stop still owes into the
    // mixer's tail at once, before a flush or destruction takes the data it
    // would read.
    void fadeOutNow();
    bool runningLocked() const { return m_running; }
    // Called under the mixer mutex when the queue is flushed.
    void resetPlayback();
    // Under the mixer mutex, after a change that may give the voice
    // something to play: an output resting on the mixer pulls again.
    void wakeOutputIfMixing();

    Mixer& m_mixer;

private:
    friend class Mixer;
    class SourceAdapter;
    class InPlaceMix;

    // Nothing left to hear: the source is dry and all the resampler holds is
    // padding.
    bool drained() const { return sourceIsDry() && m_dryRun >= m_resampler.bufferedFrames(); }
    // Whether the next quantum plays or changes anything of the voice.
    bool wantsMixing() const { return m_fadingOut || (m_running && !drained()); }
    // The voice's share of one quantum, under the mixer mutex.
    void mix(const MixQuantum& quantum);
    void mixFrames(
        const MixQuantum& quantum, uint32_t frames, const float* from, const float* to, uint32_t ramp);
    void mixInPlace(
        const MixQuantum& quantum, uint32_t frames, const float* from, const float* to, uint32_t ramp);
    static void defaultMatrix(uint32_t sourceChannels, uint32_t busChannels, float* levels);
    template <typename Change>
    void changeParameters(Change change);
    // Under the mixer mutex: the newest parameters set, if any came.
    void takeParameters();
    // Floats of mixer workspace the voice needs per quantum.
    std::size_t workspaceSamples() const { return m_resampler.workspaceSamples(); }

    const PcmFormat m_format;
    const uint32_t m_channels;
    const float m_maxRatio;

    // The parameters as the setters leave them, and three slots that pass
    // them to the mixer: one the setters write, one the mixer reads, and one
    // waiting between them (marked Waiting once it holds a newer set).
    struct Parameters {
        float volume = 1.0f;
        float ratio = 1.0f;
        uint32_t matrixChannels = 0; // 0 until a matrix is set
        std::array<float, MaxOutputChannels * MaxOutputChannels> matrix{};
    };
    static constexpr uint32_t SlotMask = 3;
    static constexpr uint32_t Waiting = 4;
    mutable std::mutex m_parametersMutex;
    Parameters m_hostParameters;
    std::array<Parameters, 3> m_slots{};
    uint32_t m_hostSlot = 0;
    std::atomic<uint32_t> m_waitingSlot{1};
    uint32_t m_mixerSlot = 2;

    // What the mixer plays with, under its mutex.
    bool m_running = false;
    float m_volume = 1.0f;
    float m_ratio = 1.0f;
    uint32_t m_matrixChannels = 0; // destination count of m_matrix, 0 until set
    std::array<float, MaxOutputChannels * MaxOutputChannels> m_matrix{};
    // Gains applied in the last quantum (volume times matrix), ramped from.
    std::vector<float> m_appliedGains;
    std::vector<float> m_targetGains;
    bool m_mixedBefore = false;
    bool m_fadingOut = false; // stopped while heard, the fade-out not yet played
    bool m_fadingIn = false; // resumed after a fade-out
    bool m_fresh = true; // nothing heard since creation or a clean start

    Resampler m_resampler;
    uint64_t m_framesAdvanced = 0; // playback position in source frames
    uint64_t m_framesRead = 0; // real frames the source gave
    uint32_t m_dryRun = 0; // zero frames read since the last real one
};

} // namespace Nerova::Sys
