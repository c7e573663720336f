#include <NerovaSys/Audio/Voice.h>

#include "Mixer.h"
#include "MixKernels.h"

#include <NerovaSys/Audio/AudioTestHooks.h>
#include <NerovaSys/Audio/MasteringVoice.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace Nerova::Sys {

namespace {

// Gain changes glide over this many frames (about 5 ms), enough to avoid a
// click, short enough that a fade stepped every 10 ms stays smooth.
constexpr uint32_t RampFrames = 256;

// The gains a voice glides to when it stops and from when it resumes.
constexpr float Silent[Voice::MaxOutputChannels * Voice::MaxOutputChannels] = {};

} // namespace

// Lets the resampler read the voice's source and keeps the counts of real and
// padded frames that tell when the voice has gone quiet.
class Voice::SourceAdapter final : public ResamplerSource {
public:
    explicit SourceAdapter(Voice& voice) : m_voice(voice) { }
    uint32_t read(float* interleaved, uint32_t frames) override
    {
        const uint32_t real = m_voice.readSource(interleaved, frames);
        m_voice.m_framesRead += real;
        m_voice.m_dryRun = real > 0 ? frames - real : m_voice.m_dryRun + frames;
        return real;
    }

private:
    Voice& m_voice;
};

// Mixes the runs of a source read in place straight into the bus, and keeps
// the newest frames as the resampler's history for when the ratio changes.
class Voice::InPlaceMix final : public RunVisitor {
public:
    InPlaceMix(Voice& voice, const MixQuantum& quantum, const MixKernels::Gains& gains, uint32_t offset) :
        m_voice(voice), m_quantum(quantum), m_gains(gains), m_offset(offset)
    { }
    void visit(const uint8_t* pcm, uint32_t frames) override
    {
        const PcmFormat& format = m_voice.m_format;
        MixKernels::mixPcm(format, pcm, m_quantum.bus + size_t(m_offset) * m_quantum.busChannels,
            m_quantum.busChannels, frames, m_gains, m_offset);
        const uint32_t kept = std::min(frames, m_voice.m_resampler.historyFrames());
        MixKernels::convertToFloat(format.kind, format.bitsPerSample,
            pcm + size_t(frames - kept) * format.bytesPerFrame(), m_quantum.scratch,
            size_t(kept) * format.channels);
        m_voice.m_resampler.remember(m_quantum.scratch, kept);
        m_offset += frames;
    }

private:
    Voice& m_voice;
    const MixQuantum& m_quantum;
    const MixKernels::Gains& m_gains;
    uint32_t m_offset;
};

Voice::Voice(Mixer& mixer, const PcmFormat& format, float maxRatio) :
    m_mixer(mixer), m_format(format), m_channels(format.channels), m_maxRatio(maxRatio),
    m_levelCount(format.channels * mixer.channels()),
    m_resampler(
        format.channels, mixer.quantumFrames(), double(maxRatio) * format.sampleRate / mixer.sampleRate())
{
    float* mixLevels = m_inlineMixLevels;
    float* hostLevels = m_inlineHostLevels;
    if (m_levelCount > InlineLevels) {
        m_largeLevels.reset(new float[size_t(LevelKinds) * m_levelCount]());
        mixLevels = m_largeLevels.get();
        hostLevels = mixLevels + size_t(3) * m_levelCount;
    }
    m_matrix = mixLevels;
    m_appliedGains = mixLevels + m_levelCount;
    m_targetGains = mixLevels + size_t(2) * m_levelCount;
    m_hostParameters.matrix = hostLevels;
    for (size_t i = 0; i < m_slots.size(); ++i) m_slots[i].matrix = hostLevels + (i + 1) * m_levelCount;
    AudioTestHooks::countVoice(1);
}

Voice::~Voice() { AudioTestHooks::countVoice(-1); }

void Voice::destroy()
{
    std::unique_lock<std::mutex> rendering = m_mixer.holdRenderingOf(*this);
    bool audible;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // A voice destroyed while heard fades out rather than cuts.
        if (m_running && rampsTransport() && !m_fresh && !m_fadingIn) m_fadingOut = true;
        m_running = false;
        fadeOutNow();
        releaseSource();
        m_retired = true;
        audible = m_tail != nullptr;
    }
    // The last use of the voice here: from now on it is the mixer's.
    m_mixer.retire(this, audible, rendering);
}

AudioResult Voice::start()
{
    if (AudioResult failure = AudioTestHooks::takeFailure(AudioOperation::Start); audioFailed(failure))
        return failure;
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (m_running) return AudioStatus::Ok;
    m_running = true;
    if (m_fadingOut)
        m_fadingOut = false; // stopped and started within one quantum: nothing was cut
    else if (rampsTransport() && !m_fresh)
        m_fadingIn = true;
    noteChange();
    return AudioStatus::Ok;
}

AudioResult Voice::stop()
{
    if (AudioResult failure = AudioTestHooks::takeFailure(AudioOperation::Stop); audioFailed(failure))
        return failure;
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (!m_running) return AudioStatus::Ok;
    m_running = false;
    if (m_fadingIn)
        m_fadingIn = false; // started and stopped within one quantum: never heard
    else if (rampsTransport() && !m_fresh)
        m_fadingOut = true;
    noteChange();
    return AudioStatus::Ok;
}

bool Voice::isRunning() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_running;
}

// Parameters go to the mixer as snapshots: a setter writes the whole set into
// a slot of its own and swaps it with the one waiting for the mixer, which
// takes the newest at the start of its next quantum. Neither side waits for
// the other; the parameters' own mutex only orders the setters.
template <typename Change>
void Voice::changeParameters(Change change)
{
    std::lock_guard<std::mutex> lock(m_parametersMutex);
    change(m_hostParameters);
    copyParameters(m_slots[m_hostSlot], m_hostParameters);
    m_hostSlot = m_waitingSlot.exchange(m_hostSlot | Waiting, std::memory_order_acq_rel) & SlotMask;
}

void Voice::copyParameters(Parameters& to, const Parameters& from) const
{
    to.volume = from.volume;
    to.ratio = from.ratio;
    to.matrixChannels = from.matrixChannels;
    std::copy(from.matrix, from.matrix + m_levelCount, to.matrix);
}

void Voice::takeParameters()
{
    if (!(m_waitingSlot.load(std::memory_order_acquire) & Waiting)) return;
    m_mixerSlot = m_waitingSlot.exchange(m_mixerSlot, std::memory_order_acq_rel) & SlotMask;
    const Parameters& taken = m_slots[m_mixerSlot];
    m_volume = taken.volume;
    m_ratio = taken.ratio;
    if (taken.matrixChannels != 0) {
        std::copy(taken.matrix, taken.matrix + m_levelCount, m_matrix);
        m_matrixChannels = taken.matrixChannels;
    }
}

AudioResult Voice::setVolume(float volume)
{
    if (AudioResult failure = AudioTestHooks::takeFailure(AudioOperation::SetVolume); audioFailed(failure))
        return failure;
    if (!std::isfinite(volume)) return AudioStatus::InvalidArgument;
    changeParameters([&](Parameters& p) { p.volume = volume; });
    return AudioStatus::Ok;
}

float Voice::getVolume() const
{
    std::lock_guard<std::mutex> lock(m_parametersMutex);
    return m_hostParameters.volume;
}

AudioResult Voice::setFrequencyRatio(float ratio)
{
    if (AudioResult failure = AudioTestHooks::takeFailure(AudioOperation::SetFrequencyRatio);
        audioFailed(failure))
        return failure;
    if (!std::isfinite(ratio)) return AudioStatus::InvalidArgument;
    // Callers multiply pitch by a Doppler factor and may overshoot the
    // maximum; playing at the limit beats failing every update.
    const float limited = std::clamp(ratio, MinFrequencyRatio, m_maxRatio);
    changeParameters([&](Parameters& p) { p.ratio = limited; });
    return AudioStatus::Ok;
}

float Voice::getFrequencyRatio() const
{
    std::lock_guard<std::mutex> lock(m_parametersMutex);
    return m_hostParameters.ratio;
}

AudioResult Voice::setOutputMatrix(const MasteringVoice* destination, uint32_t sourceChannels,
    uint32_t destinationChannels, const float* levels)
{
    if (AudioResult failure = AudioTestHooks::takeFailure(AudioOperation::SetOutputMatrix);
        audioFailed(failure))
        return failure;
    if (!levels || sourceChannels != m_channels || destinationChannels == 0 ||
        destinationChannels > MaxOutputChannels)
        return AudioStatus::InvalidArgument;
    const uint32_t count = sourceChannels * destinationChannels;
    for (uint32_t i = 0; i < count; ++i)
        if (!std::isfinite(levels[i])) return AudioStatus::InvalidArgument;
    // The mastering voice is only compared, never read: it may be going away
    // on another thread, and its channels are the mixer's.
    const MasteringVoice* mastering = m_mixer.mastering();
    if (!mastering) return AudioStatus::InvalidCall;
    if ((destination && destination != mastering) || destinationChannels != m_mixer.channels())
        return AudioStatus::InvalidArgument;
    // The counts match the mixer's here, so the levels fill the voice's.
    changeParameters([&](Parameters& p) {
        std::copy(levels, levels + count, p.matrix);
        p.matrixChannels = destinationChannels;
    });
    return AudioStatus::Ok;
}

void Voice::getOutputMatrix(uint32_t destinationChannels, float* levels) const
{
    std::lock_guard<std::mutex> lock(m_parametersMutex);
    if (m_hostParameters.matrixChannels == destinationChannels)
        std::copy(m_hostParameters.matrix, m_hostParameters.matrix + m_levelCount, levels);
    else
        defaultMatrix(m_channels, destinationChannels, levels);
}

void Voice::getState(VoiceState& state) const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    state.buffersQueued = queuedBuffers();
    // The position leads the data by the resampler's look-ahead; once the
    // data ran out the tail is padding, not played source frames.
    state.samplesPlayed = std::min(m_framesAdvanced, m_framesRead);
}

uint32_t Voice::sourceFramesNeeded(uint32_t quantumFrames, uint32_t busRate)
{
    takeParameters();
    if (m_retired || !wantsMixing()) return 0;
    // A stopped voice that still glides out plays the glide's frames.
    const uint32_t frames = m_running ? quantumFrames : std::min(RampFrames, quantumFrames);
    return m_resampler.framesToRead(frames, Resampler::stepFor(m_format.sampleRate, m_ratio, busRate));
}

void Voice::resetPlayback()
{
    m_fadingOut = m_fadingIn = false;
    m_fresh = true;
    m_resampler.reset();
    m_dryRun = 0;
    m_framesRead = m_framesAdvanced = std::min(m_framesAdvanced, m_framesRead);
}

void Voice::noteChange()
{
    // Ordered with the mixer's rest check, which arms its waker and then
    // reads this flag without the voice's lock: either it sees the voice
    // busy, or the wake below finds the waker armed.
    m_idle.store(false, std::memory_order_seq_cst);
    if (wantsMixing()) m_mixer.wakeOutput();
}

void Voice::defaultMatrix(uint32_t sourceChannels, uint32_t busChannels, float* levels)
{
    // The map a voice plays with until a matrix is set: channels go to the
    // speakers of the same index, a mono voice plays on both front speakers
    // at full level, a stereo voice on a mono output is averaged.
    std::fill(levels, levels + size_t(sourceChannels) * busChannels, 0.0f);
    auto at = [&](uint32_t d, uint32_t s) -> float& { return levels[size_t(d) * sourceChannels + s]; };
    if (sourceChannels == 1) {
        for (uint32_t d = 0; d < std::min<uint32_t>(busChannels, 2); ++d) at(d, 0) = 1.0f;
    } else if (sourceChannels == 2 && busChannels == 1) {
        at(0, 0) = at(0, 1) = 0.5f;
    } else {
        for (uint32_t c = 0; c < std::min(sourceChannels, busChannels); ++c) at(c, c) = 1.0f;
    }
}

void Voice::mix(const MixQuantum& quantum)
{
    if (m_retired) {
        goIdle();
        return;
    }
    takeParameters();
    // Nothing left to hear: passing the voice by keeps idle voices almost
    // free, until a host's call changes its playback.
    if (!m_running && !m_fadingOut) {
        goIdle();
        return;
    }
    if (drained()) {
        m_fadingOut = false;
        goIdle();
        return;
    }
    const uint32_t busChannels = quantum.busChannels;
    if (m_matrixChannels != busChannels) {
        defaultMatrix(m_channels, busChannels, m_matrix);
        m_matrixChannels = busChannels;
    }

    const uint32_t count = m_levelCount; // m_channels * busChannels: the bus is the mixer's
    float* const applied = m_appliedGains;
    float* const target = m_targetGains;
    for (uint32_t i = 0; i < count; ++i) target[i] = m_volume * m_matrix[i];
    if (!m_mixedBefore) {
        // The first quantum plays at the gains set before it: there is no
        // earlier level to glide from.
        std::copy(target, target + count, applied);
        m_mixedBefore = true;
    }

    const uint32_t ramp = std::min(RampFrames, quantum.frames);
    const bool silent = std::all_of(applied, applied + count, [](float g) { return g == 0.0f; });
    if (m_fadingOut && silent) {
        // Stopped at a level of zero (the end of a fade): nothing to glide
        // out of, and the position stays at the stop.
    } else if (m_fadingOut) {
        // The last frames before the stop glide to silence; the position
        // moves over them, so a resume continues right after.
        mixFrames(quantum, ramp, applied, Silent, ramp);
    } else {
        mixFrames(quantum, quantum.frames, m_fadingIn ? Silent : applied, target, ramp);
    }
    m_fadingOut = m_fadingIn = m_fresh = false;
    std::copy(target, target + count, applied);
    noteNextRead(quantum);
}

void Voice::prefetchState() const
{
    // The voice's first line, then everything from its lock to the end of
    // the resampler: the scalars, the levels held inline and the resampler's
    // own (a larger layout's block of levels is asked for with the data,
    // once the pointer to it is at hand).
    __builtin_prefetch(this); // the table of the virtual calls, the format
    const char* first = reinterpret_cast<const char*>(&m_stateMutex);
    const char* last = reinterpret_cast<const char*>(&m_resampler + 1);
    for (const char* line = first; line < last; line += 64) __builtin_prefetch(line);
    __builtin_prefetch(last - 1);
    // Whether the host left new parameters: read at the start of every mix.
    __builtin_prefetch(&m_waitingSlot);
}

void Voice::prefetchData() const
{
    m_resampler.prefetch();
    if (m_largeLevels) {
        // The mixer's three kinds, at the front of the block.
        const char* levels = reinterpret_cast<const char*>(m_largeLevels.get());
        const size_t bytes = sizeof(float) * 3 * m_levelCount;
        for (size_t offset = 0; offset < bytes; offset += 64) __builtin_prefetch(levels + offset);
        __builtin_prefetch(levels + bytes - 1);
    }
    if (const char* state = static_cast<const char*>(m_hintState.load(std::memory_order_relaxed))) {
        __builtin_prefetch(state);
        __builtin_prefetch(state + 63);
    }
    // The whole read, up to a bound: the processor's own prefetcher follows
    // a run once it has seen its start, but with each voice in memory of
    // its own every start would miss.
    constexpr uint32_t MaxBytes = 4096;
    const char* data = static_cast<const char*>(m_hintData.load(std::memory_order_relaxed));
    const uint32_t bytes = std::min(m_hintBytes.load(std::memory_order_relaxed), MaxBytes);
    if (!data || bytes == 0) return;
    for (uint32_t offset = 0; offset < bytes; offset += 64) __builtin_prefetch(data + offset);
    __builtin_prefetch(data + bytes - 1);
}

void Voice::goIdle()
{
    m_idle.store(true, std::memory_order_relaxed);
    // Nothing to read ahead for until the voice plays again.
    m_hintState.store(nullptr, std::memory_order_relaxed);
    m_hintData.store(nullptr, std::memory_order_relaxed);
}

void Voice::noteNextRead(const MixQuantum& quantum)
{
    // The source frames a quantum at the current ratio reads, and the
    // resampler's few frames of reach.
    const uint64_t frames =
        uint64_t(double(quantum.frames) * m_format.sampleRate * double(m_ratio) / quantum.busRate) + 8;
    const ReadHint hint = nextRead(uint32_t(std::min<uint64_t>(frames, UINT32_MAX)));
    m_hintState.store(hint.state, std::memory_order_relaxed);
    m_hintData.store(hint.data, std::memory_order_relaxed);
    m_hintBytes.store(hint.bytes, std::memory_order_relaxed);
}

void Voice::fadeOutNow()
{
    if (!m_fadingOut) return;
    // Nothing is heard once the output has stopped for good: the voice is
    // cut, and costs nothing more to stop or destroy.
    if (m_mixer.mastering() && !m_mixer.silenced()) {
        // The glide's frames at the bus's channels, and the memory the mix
        // of one voice needs for them, of its own, so that neither waits for
        // the mixer. A second glide before the mixer took the first adds to it.
        const uint32_t frames = std::min(RampFrames, m_mixer.quantumFrames());
        const size_t tail = size_t(frames) * m_mixer.channels();
        const size_t scratch = size_t(frames) * m_channels;
        if (!m_tail) m_tail.reset(new (std::nothrow) float[tail + scratch + workspaceSamples()]());
        // Without the memory the voice stops without its glide.
        if (m_tail) {
            mix(MixQuantum{m_tail.get(), m_mixer.channels(), m_mixer.sampleRate(), frames,
                m_tail.get() + tail + scratch, m_tail.get() + tail});
            m_tailFrames = frames;
            noteChange();
            AudioTestHooks::countMixerWork({.glidesRendered = 1});
        }
    }
    m_fadingOut = false;
}

bool Voice::addTail(float* bus)
{
    if (!m_tail) return false;
    const size_t samples = size_t(m_tailFrames) * m_mixer.channels();
    for (size_t i = 0; i < samples; ++i) bus[i] += m_tail[i];
    m_tail.reset();
    return true;
}

void Voice::mixFrames(
    const MixQuantum& quantum, uint32_t frames, const float* from, const float* to, uint32_t ramp)
{
    const uint64_t step = Resampler::stepFor(m_format.sampleRate, m_ratio, quantum.busRate);
    if (readsInPlace() && m_resampler.passesThrough(step)) {
        mixInPlace(quantum, frames, from, to, ramp);
    } else {
        SourceAdapter adapter(*this);
        m_framesAdvanced += m_resampler.process(adapter, quantum.scratch, frames, step, quantum.workspace);
        MixKernels::mixGains(quantum.scratch, m_channels, quantum.bus, quantum.busChannels, frames,
            MixKernels::Gains{from, to, ramp}, 0);
    }
}

void Voice::mixInPlace(
    const MixQuantum& quantum, uint32_t frames, const float* from, const float* to, uint32_t ramp)
{
    const MixKernels::Gains gains{from, to, ramp};
    // Frames the resampler read ahead before the ratio came back to one play
    // first, from where it holds them.
    const uint32_t ahead = std::min(frames, m_resampler.framesAhead());
    if (ahead > 0) {
        MixKernels::mixGains(
            m_resampler.aheadFrames(), m_channels, quantum.bus, quantum.busChannels, ahead, gains, 0);
        m_resampler.passThrough(ahead);
    }
    InPlaceMix visitor(*this, quantum, gains, ahead);
    const uint32_t wanted = frames - ahead;
    const uint32_t real = wanted > 0 ? readRuns(visitor, wanted) : 0;
    if (real < wanted) {
        // The source ran dry: the history goes on in silence.
        const uint32_t silent = std::min(wanted - real, m_resampler.historyFrames());
        std::fill(quantum.scratch, quantum.scratch + size_t(silent) * m_channels, 0.0f);
        m_resampler.remember(quantum.scratch, silent);
    }
    m_framesRead += real;
    if (wanted > 0) m_dryRun = real > 0 ? wanted - real : m_dryRun + wanted;
    m_framesAdvanced += frames;
}

} // namespace Nerova::Sys
