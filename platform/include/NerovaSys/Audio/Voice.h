#pragma once

#include <NerovaSys/Audio/AudioResult.h>
#include <NerovaSys/Audio/PcmFormat.h>
#include <NerovaSys/Audio/Resampler.h>
#include <NerovaSys/Audio/VoiceBuffer.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Nerova::Sys {

class Mixer;
class MasteringVoice;
struct MixQuantum;

// What every voice that plays into the mastering voice has: start and stop,
// volume, frequency ratio, output matrix, state and destruction. Calls may
// come from any thread and take effect at the next mixing quantum. Volume,
// ratio and matrix (and their getters) never wait for the mixer; start, stop,
// the state, a source's queue and destroy take the voice's own lock, which
// the mixer holds only while it mixes this one voice. (Destroying a voice
// that renders ahead also waits for the rendering in flight.)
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

    // Retires the voice to the mixer, which frees it after the last quantum
    // that could have read it; the voice must not be used after. Once it
    // returns the mixer no longer reads the voice's buffers or calls its
    // generator; a voice heard until then glides out.
    void destroy();

protected:
    Voice(Mixer& mixer, const PcmFormat& format, float maxRatio);
    virtual ~Voice();

    // Called under the voice's lock. Fills `frames` interleaved float frames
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
    // Where the source's next read of `frames` frames starts, under the
    // voice's lock: its own record of the read (a queue entry) and the first
    // bytes of the caller's data it reads, for prefetchData().
    struct ReadHint {
        const void* state = nullptr;
        const void* data = nullptr;
        uint32_t bytes = 0;
    };
    virtual ReadHint nextRead(uint32_t frames) const
    {
        (void)frames;
        return {};
    }
    // Under the voice's lock, at destruction: the source lets go of the
    // caller's memory.
    virtual void releaseSource() { }
    // True while the source has nothing to give (a starved or finished queue).
    virtual bool sourceIsDry() const = 0;
    // Buffers waiting or playing, for the state query; under the voice's lock.
    virtual uint32_t queuedBuffers() const { return 0; }
    // Whether start and stop glide in and out rather than cut.
    virtual bool rampsTransport() const { return false; }
    // A voice whose source is slow to read (a synthesizer) renders what the
    // next quantum will need before the mix, under the mixer's render lock
    // only, so that neither the mix nor a host call on the voice waits for
    // it. Called on the mixing thread without the voice's lock.
    virtual bool rendersAhead() const { return false; }
    virtual void renderAhead(uint32_t quantumFrames, uint32_t busRate)
    {
        (void)quantumFrames;
        (void)busRate;
    }
    // Under the voice's lock, for renderAhead(): takes the newest parameters
    // and answers how many source frames the next quantum reads (0 when it
    // plays nothing), unless they change again before the mix.
    uint32_t sourceFramesNeeded(uint32_t quantumFrames, uint32_t busRate);
    // Floats of resampler input the voice reads per quantum at most.
    std::size_t workspaceSamples() const { return m_resampler.workspaceSamples(); }

    // The lock of the voice's playback state (running, fades, position,
    // queue), held by the mixer while it mixes the voice.
    std::mutex& stateMutex() const { return m_stateMutex; }
    // Under the voice's lock: renders the fade-out a stop still owes at once,
    // before a flush or destruction takes the data it would read, into a
    // tail of the voice's own that the mixer adds to the start of the next
    // quantum it mixes.
    void fadeOutNow();
    // Under the voice's lock: whether a stop still owes the glide that
    // fadeOutNow() would render.
    bool owesFadeOut() const { return m_fadingOut; }
    bool runningLocked() const { return m_running; }
    // Called under the voice's lock when the queue is flushed.
    void resetPlayback();
    // Under the voice's lock, after a host's change to its playback: the
    // mixer looks at the voice again, and if the change gives it something
    // to play, an output resting on the mixer pulls again.
    void noteChange();

    Mixer& m_mixer;

private:
    friend class Mixer;
    class SourceAdapter;
    class InPlaceMix;

    // Nothing left to hear: the source is dry and all the resampler holds is
    // padding.
    bool drained() const { return sourceIsDry() && m_dryRun >= m_resampler.bufferedFrames(); }
    // Whether the next quantum plays or changes anything of the voice.
    bool wantsMixing() const { return m_fadingOut || m_tail || (m_running && !drained()); }
    // Under the voice's lock: adds the tail fadeOutNow() rendered, if any, to
    // the first frames of `bus` (a quantum of the mixer's) and lets it go.
    bool addTail(float* bus);
    // The voice's share of one quantum, under the mixer mutex and its lock.
    void mix(const MixQuantum& quantum);
    // Ask the processor for what mix() reads, a few voices ahead of it, so
    // that a mixer with more voices than the caches hold does not wait for
    // each one's memory in turn: first the voice's own state (addresses
    // only, nothing is read), then, a few voices later, once that state is
    // at hand, what it points to: the resampler's held frames, the source's
    // record of its next read and the data that read starts with.
    void prefetchState() const;
    void prefetchData() const;
    // Under the voice's lock, after its mix: where the next quantum's read
    // starts, for prefetchData().
    void noteNextRead(const MixQuantum& quantum);
    // Under the voice's lock: the mixer passes the voice by until a host's
    // call changes its playback.
    void goIdle();
    void mixFrames(
        const MixQuantum& quantum, uint32_t frames, const float* from, const float* to, uint32_t ramp);
    void mixInPlace(
        const MixQuantum& quantum, uint32_t frames, const float* from, const float* to, uint32_t ramp);
    static void defaultMatrix(uint32_t sourceChannels, uint32_t busChannels, float* levels);
    template <typename Change>
    void changeParameters(Change change);
    // Under the voice's lock: the newest parameters set, if any came.
    void takeParameters();

    const PcmFormat m_format;
    const uint32_t m_channels;
    const float m_maxRatio;
    // Levels of each kind the voice keeps: source channels times the
    // mixer's channels, which are fixed for the mixer's life. Up to
    // InlineLevels (mono or stereo onto stereo) they lie in the voice itself;
    // a larger layout takes one block of its own, made with the voice, for
    // every kind.
    static constexpr uint32_t InlineLevels = 4;
    static constexpr uint32_t LevelKinds = 7; // three the mixer's, four the host's
    const uint32_t m_levelCount;

    // What the mixer plays with, under the voice's lock: the scalars first, so
    // that they share a few cache lines, then the levels.
    mutable std::mutex m_stateMutex;
    // Set by the mix when the voice has nothing to play or change until a
    // host's call: the mixer then passes it by without its lock.
    std::atomic<bool> m_idle{true};
    // Where the next read starts, as the last mix left it: read without the
    // lock by prefetchData(), where a stale value only makes the hint miss.
    std::atomic<const void*> m_hintState{nullptr};
    std::atomic<const void*> m_hintData{nullptr};
    std::atomic<uint32_t> m_hintBytes{0};
    bool m_retired = false; // destroyed: plays nothing, reads nothing
    bool m_running = false;
    bool m_mixedBefore = false;
    bool m_fadingOut = false; // stopped while heard, the fade-out not yet played
    bool m_fadingIn = false; // resumed after a fade-out
    bool m_fresh = true; // nothing heard since creation or a clean start
    float m_volume = 1.0f;
    float m_ratio = 1.0f;
    uint32_t m_matrixChannels = 0; // destination count of m_matrix, 0 until set
    uint32_t m_dryRun = 0; // zero frames read since the last real one
    uint64_t m_framesAdvanced = 0; // playback position in source frames
    uint64_t m_framesRead = 0; // real frames the source gave
    // m_levelCount levels each: the matrix, the gains applied in the last
    // quantum (volume times matrix), ramped from, and those of this quantum.
    float* m_matrix;
    float* m_appliedGains;
    float* m_targetGains;
    // Where the three point for mono or stereo onto stereo: among the
    // scalars, so that the lines the mixer asks for ahead of it hold them.
    float m_inlineMixLevels[3 * InlineLevels] = {};
    Resampler m_resampler;

    // A glide out rendered by fadeOutNow() (m_tailFrames frames at the bus's
    // channel count, then the memory it was rendered with), until mixed.
    std::unique_ptr<float[]> m_tail;
    uint32_t m_tailFrames = 0;

    // The mixer's: the links of its lists of voices handed over and retired,
    // and, on its thread only, whether it has taken the voice as retired and
    // where the voice stands in its list of voices (NotListed until
    // attached), so that taking it out costs this voice, not the list.
    static constexpr uint32_t NotListed = UINT32_MAX;
    Voice* m_nextArriving = nullptr;
    Voice* m_nextRetiring = nullptr;
    uint32_t m_listed = NotListed;
    bool m_reaped = false;

    // The host's side, which the mixer reads only when a change is waiting:
    // after the state above, so that what each quantum reads lies together.
    // The parameters as the setters leave them, and three slots that pass
    // them to the mixer: one the setters write, one the mixer reads, and one
    // waiting between them (marked Waiting once it holds a newer set).
    // Each set's matrix is m_levelCount levels of the voice's, so a set is
    // copied with copyParameters(), never assigned.
    struct Parameters {
        Parameters() = default;
        Parameters(const Parameters&) = delete;
        Parameters& operator=(const Parameters&) = delete;
        float volume = 1.0f;
        float ratio = 1.0f;
        uint32_t matrixChannels = 0; // 0 until a matrix is set
        float* matrix = nullptr;
    };
    void copyParameters(Parameters& to, const Parameters& from) const;
    static constexpr uint32_t SlotMask = 3;
    static constexpr uint32_t Waiting = 4;
    mutable std::mutex m_parametersMutex;
    Parameters m_hostParameters;
    std::array<Parameters, 3> m_slots;
    uint32_t m_hostSlot = 0;
    std::atomic<uint32_t> m_waitingSlot{1};
    uint32_t m_mixerSlot = 2;
    float m_inlineHostLevels[4 * InlineLevels] = {};
    // Every kind of level, where the layout does not fit inline.
    std::unique_ptr<float[]> m_largeLevels;
};

} // namespace Nerova::Sys
