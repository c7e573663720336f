#include <NerovaSys/Audio/Voice.h>

#include "Mixer.h"
#include "MixKernels.h"

#include <NerovaSys/Audio/AudioTestHooks.h>
#include <NerovaSys/Audio/MasteringVoice.h>

#include <algorithm>
#include <cmath>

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
    explicit SourceAdapter(Voice& voice) : voice_(voice) {}
    uint32_t read(float* interleaved, uint32_t frames) override
    {
        const uint32_t real = voice_.readSource(interleaved, frames);
        voice_.framesRead_ += real;
        voice_.dryRun_ = real > 0 ? frames - real : voice_.dryRun_ + frames;
        return real;
    }

private:
    Voice& voice_;
};

// Mixes the runs of a source read in place straight into the bus, and keeps
// the newest frames as the resampler's history for when the ratio changes.
class Voice::InPlaceMix final : public RunVisitor {
public:
    InPlaceMix(Voice& voice, const MixQuantum& quantum, const MixKernels::Gains& gains, uint32_t offset)
        : voice_(voice), quantum_(quantum), gains_(gains), offset_(offset)
    {
    }
    void visit(const uint8_t* pcm, uint32_t frames) override
    {
        const PcmFormat& format = voice_.format_;
        MixKernels::mixPcm(format, pcm, quantum_.bus + size_t(offset_) * quantum_.busChannels, quantum_.busChannels,
                           frames, gains_, offset_);
        const uint32_t kept = std::min(frames, voice_.resampler_.historyFrames());
        MixKernels::convertToFloat(format.kind, format.bitsPerSample,
                                   pcm + size_t(frames - kept) * format.bytesPerFrame(), quantum_.scratch,
                                   size_t(kept) * format.channels);
        voice_.resampler_.remember(quantum_.scratch, kept);
        offset_ += frames;
    }

private:
    Voice& voice_;
    const MixQuantum& quantum_;
    const MixKernels::Gains& gains_;
    uint32_t offset_;
};

Voice::Voice(Mixer& mixer, const PcmFormat& format, float maxRatio)
    : mixer_(mixer), format_(format), channels_(format.channels), maxRatio_(maxRatio),
      resampler_(format.channels, mixer.quantumFrames(), double(maxRatio) * format.sampleRate / mixer.sampleRate())
{
    appliedGains_.reserve(size_t(channels_) * MaxOutputChannels);
    targetGains_.reserve(size_t(channels_) * MaxOutputChannels);
}

Voice::~Voice() = default;

void Voice::destroy()
{
    {
        std::lock_guard<std::mutex> lock(mixer_.mutex());
        // A voice destroyed while heard fades out rather than cuts.
        if (running_ && rampsTransport() && !fresh_ && !fadingIn_) fadingOut_ = true;
        running_ = false;
        fadeOutNow();
        mixer_.detach(this);
    }
    delete this;
}

AudioResult Voice::start()
{
    if (AudioResult failure = AudioTestHooks::takeFailure(AudioOperation::Start); audioFailed(failure)) return failure;
    std::lock_guard<std::mutex> lock(mixer_.mutex());
    if (running_) return AudioStatus::Ok;
    running_ = true;
    if (fadingOut_)
        fadingOut_ = false; // stopped and started within one quantum: nothing was cut
    else if (rampsTransport() && !fresh_)
        fadingIn_ = true;
    wakeOutputIfMixing();
    return AudioStatus::Ok;
}

AudioResult Voice::stop()
{
    if (AudioResult failure = AudioTestHooks::takeFailure(AudioOperation::Stop); audioFailed(failure)) return failure;
    std::lock_guard<std::mutex> lock(mixer_.mutex());
    if (!running_) return AudioStatus::Ok;
    running_ = false;
    if (fadingIn_)
        fadingIn_ = false; // started and stopped within one quantum: never heard
    else if (rampsTransport() && !fresh_)
        fadingOut_ = true;
    wakeOutputIfMixing();
    return AudioStatus::Ok;
}

bool Voice::isRunning() const
{
    std::lock_guard<std::mutex> lock(mixer_.mutex());
    return running_;
}

// Parameters go to the mixer as snapshots: a setter writes the whole set into
// a slot of its own and swaps it with the one waiting for the mixer, which
// takes the newest at the start of its next quantum. Neither side waits for
// the other; the parameters' own mutex only orders the setters.
template <typename Change>
void Voice::changeParameters(Change change)
{
    std::lock_guard<std::mutex> lock(parametersMutex_);
    change(hostParameters_);
    slots_[hostSlot_] = hostParameters_;
    hostSlot_ = waitingSlot_.exchange(hostSlot_ | Waiting, std::memory_order_acq_rel) & SlotMask;
}

void Voice::takeParameters()
{
    if (!(waitingSlot_.load(std::memory_order_acquire) & Waiting)) return;
    mixerSlot_ = waitingSlot_.exchange(mixerSlot_, std::memory_order_acq_rel) & SlotMask;
    const Parameters& taken = slots_[mixerSlot_];
    volume_ = taken.volume;
    ratio_ = taken.ratio;
    if (taken.matrixChannels != 0) {
        std::copy(taken.matrix.begin(), taken.matrix.end(), matrix_.begin());
        matrixChannels_ = taken.matrixChannels;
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
    std::lock_guard<std::mutex> lock(parametersMutex_);
    return hostParameters_.volume;
}

AudioResult Voice::setFrequencyRatio(float ratio)
{
    if (AudioResult failure = AudioTestHooks::takeFailure(AudioOperation::SetFrequencyRatio); audioFailed(failure))
        return failure;
    if (!std::isfinite(ratio)) return AudioStatus::InvalidArgument;
    // Callers multiply pitch by a Doppler factor and may overshoot the
    // maximum; playing at the limit beats failing every update.
    const float limited = std::clamp(ratio, MinFrequencyRatio, maxRatio_);
    changeParameters([&](Parameters& p) { p.ratio = limited; });
    return AudioStatus::Ok;
}

float Voice::getFrequencyRatio() const
{
    std::lock_guard<std::mutex> lock(parametersMutex_);
    return hostParameters_.ratio;
}

AudioResult Voice::setOutputMatrix(const MasteringVoice* destination, uint32_t sourceChannels,
                                   uint32_t destinationChannels, const float* levels)
{
    if (AudioResult failure = AudioTestHooks::takeFailure(AudioOperation::SetOutputMatrix); audioFailed(failure))
        return failure;
    if (!levels || sourceChannels != channels_ || destinationChannels == 0 ||
        destinationChannels > MaxOutputChannels)
        return AudioStatus::InvalidArgument;
    const uint32_t count = sourceChannels * destinationChannels;
    for (uint32_t i = 0; i < count; ++i)
        if (!std::isfinite(levels[i])) return AudioStatus::InvalidArgument;
    // The mastering voice is only compared, never read: it may be going away
    // on another thread, and its channels are the mixer's.
    const MasteringVoice* mastering = mixer_.mastering();
    if (!mastering) return AudioStatus::InvalidCall;
    if ((destination && destination != mastering) || destinationChannels != mixer_.channels())
        return AudioStatus::InvalidArgument;
    changeParameters([&](Parameters& p) {
        std::fill(p.matrix.begin(), p.matrix.end(), 0.0f);
        std::copy(levels, levels + count, p.matrix.begin());
        p.matrixChannels = destinationChannels;
    });
    return AudioStatus::Ok;
}

void Voice::getOutputMatrix(uint32_t destinationChannels, float* levels) const
{
    std::lock_guard<std::mutex> lock(parametersMutex_);
    if (hostParameters_.matrixChannels == destinationChannels)
        std::copy(hostParameters_.matrix.begin(),
                  hostParameters_.matrix.begin() + size_t(channels_) * destinationChannels, levels);
    else
        defaultMatrix(channels_, destinationChannels, levels);
}

void Voice::getState(VoiceState& state) const
{
    std::lock_guard<std::mutex> lock(mixer_.mutex());
    state.buffersQueued = queuedBuffers();
    // The position leads the data by the resampler's look-ahead; once the
    // data ran out the tail is padding, not played source frames.
    state.samplesPlayed = std::min(framesAdvanced_, framesRead_);
}

void Voice::resetPlayback()
{
    fadingOut_ = fadingIn_ = false;
    fresh_ = true;
    resampler_.reset();
    dryRun_ = 0;
    framesRead_ = framesAdvanced_ = std::min(framesAdvanced_, framesRead_);
}

void Voice::wakeOutputIfMixing()
{
    if (wantsMixing()) mixer_.wakeOutput();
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
    takeParameters();
    if (!running_ && !fadingOut_) return;
    // Nothing left to hear: skipping keeps idle voices almost free.
    if (drained()) {
        fadingOut_ = false;
        return;
    }
    const uint32_t busChannels = quantum.busChannels;
    if (matrixChannels_ != busChannels) {
        defaultMatrix(channels_, busChannels, matrix_.data());
        matrixChannels_ = busChannels;
    }

    const size_t count = size_t(channels_) * busChannels;
    targetGains_.resize(count);
    for (size_t i = 0; i < count; ++i) targetGains_[i] = volume_ * matrix_[i];
    if (!mixedBefore_ || appliedGains_.size() != count) {
        // The first quantum plays at the gains set before it: there is no
        // earlier level to glide from.
        appliedGains_ = targetGains_;
        mixedBefore_ = true;
    }

    const uint32_t ramp = std::min(RampFrames, quantum.frames);
    const bool silent = std::all_of(appliedGains_.begin(), appliedGains_.end(), [](float g) { return g == 0.0f; });
    if (fadingOut_ && silent) {
        // Stopped at a level of zero (the end of a fade): nothing to glide
        // out of, and the position stays at the stop.
    } else if (fadingOut_) {
        // The last frames before the stop glide to silence; the position
        // moves over them, so a resume continues right after.
        mixFrames(quantum, ramp, appliedGains_.data(), Silent, ramp);
    } else {
        mixFrames(quantum, quantum.frames, fadingIn_ ? Silent : appliedGains_.data(), targetGains_.data(), ramp);
    }
    fadingOut_ = fadingIn_ = fresh_ = false;
    appliedGains_ = targetGains_;
}

void Voice::fadeOutNow()
{
    if (!fadingOut_) return;
    if (mixer_.mastering())
        mix(mixer_.tailQuantum());
    fadingOut_ = false;
}

void Voice::mixFrames(const MixQuantum& quantum, uint32_t frames, const float* from, const float* to, uint32_t ramp)
{
    const uint64_t step = Resampler::stepFor(format_.sampleRate, ratio_, quantum.busRate);
    if (readsInPlace() && resampler_.passesThrough(step)) {
        mixInPlace(quantum, frames, from, to, ramp);
    } else {
        SourceAdapter adapter(*this);
        framesAdvanced_ += resampler_.process(adapter, quantum.scratch, frames, step, quantum.workspace);
        MixKernels::mixGains(quantum.scratch, channels_, quantum.bus, quantum.busChannels, frames,
                             MixKernels::Gains{from, to, ramp}, 0);
    }
}

void Voice::mixInPlace(const MixQuantum& quantum, uint32_t frames, const float* from, const float* to, uint32_t ramp)
{
    const MixKernels::Gains gains{from, to, ramp};
    // Frames the resampler read ahead before the ratio came back to one play
    // first, from where it holds them.
    const uint32_t ahead = std::min(frames, resampler_.framesAhead());
    if (ahead > 0) {
        MixKernels::mixGains(resampler_.aheadFrames(), channels_, quantum.bus, quantum.busChannels, ahead, gains, 0);
        resampler_.passThrough(ahead);
    }
    InPlaceMix visitor(*this, quantum, gains, ahead);
    const uint32_t wanted = frames - ahead;
    const uint32_t real = wanted > 0 ? readRuns(visitor, wanted) : 0;
    if (real < wanted) {
        // The source ran dry: the history goes on in silence.
        const uint32_t silent = std::min(wanted - real, resampler_.historyFrames());
        std::fill(quantum.scratch, quantum.scratch + size_t(silent) * channels_, 0.0f);
        resampler_.remember(quantum.scratch, silent);
    }
    framesRead_ += real;
    if (wanted > 0) dryRun_ = real > 0 ? wanted - real : dryRun_ + wanted;
    framesAdvanced_ += frames;
}

} // namespace Nerova::Sys
