#include <NerovaSys/Audio/VoiceEngine.h>

#include "AudioOutputTable.h"
#include "Mixer.h"

#include <NerovaSys/Audio/AudioTestHooks.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace Nerova::Sys {

namespace {

bool isUsableMaxRatio(float ratio)
{
    return std::isfinite(ratio) && ratio >= Voice::MinFrequencyRatio && ratio <= VoiceEngine::MaxFrequencyRatioLimit;
}

} // namespace

VoiceEngine::VoiceEngine() = default;

AudioResult VoiceEngine::create(std::unique_ptr<VoiceEngine>& engine)
{
    return create(engine, AudioTestHooks::outputPreference());
}

AudioResult VoiceEngine::create(std::unique_ptr<VoiceEngine>& engine, const OutputRequest& request)
{
    if (AudioResult failure = AudioTestHooks::takeFailure(AudioOperation::CreateEngine); audioFailed(failure))
        return failure;
    try {
        std::unique_ptr<VoiceEngine> created(new VoiceEngine());
        if (AudioResult result = created->open(request); audioFailed(result)) return result;
        engine = std::move(created);
        return AudioStatus::Ok;
    } catch (const std::bad_alloc&) {
        return AudioStatus::OutOfMemory;
    } catch (...) {
        return AudioStatus::Failed;
    }
}

AudioResult VoiceEngine::open(const OutputRequest& request)
{
    const AudioResult result = AudioOutputTable::open(request, output_, outputKind_);
    if (audioFailed(result)) return result;

    const OutputFormat format = output_->agreedFormat();
    mixer_ = std::make_unique<Mixer>(format.channels, format.sampleRate);
    details_.deviceId = format.deviceId;
    details_.displayName = format.displayName;
    details_.role = 0;
    details_.formatTag = 3;
    details_.channels = uint16_t(format.channels);
    details_.sampleRate = format.sampleRate;
    details_.bitsPerSample = 32;
    details_.blockAlign = uint16_t(format.channels * sizeof(float));
    details_.avgBytesPerSec = format.sampleRate * details_.blockAlign;
    details_.extraSize = 0;
    details_.channelMask = DeviceDetails::speakerMaskFor(format.channels);

    return startEngine();
}

VoiceEngine::~VoiceEngine()
{
    stopEngine();
    output_.reset();
    if (mixer_) {
        std::lock_guard<std::mutex> lock(mixer_->mutex());
        mixer_->destroyVoices();
        mixer_->setMastering(nullptr);
    }
    delete mastering_;
}

AudioResult VoiceEngine::createMasteringVoice(MasteringVoice** voice, uint32_t channels, uint32_t sampleRate)
{
    if (AudioResult failure = AudioTestHooks::takeFailure(AudioOperation::CreateMasteringVoice); audioFailed(failure))
        return failure;
    if (!voice) return AudioStatus::InvalidArgument;
    if ((channels != 0 && channels != mixer_->channels()) || (sampleRate != 0 && sampleRate != mixer_->sampleRate()))
        return AudioStatus::InvalidArgument;
    std::lock_guard<std::mutex> lock(mixer_->mutex());
    if (mastering_) return AudioStatus::InvalidCall;
    mastering_ = new (std::nothrow) MasteringVoice(*this, mixer_->channels(), mixer_->sampleRate(),
                                                   details_.channelMask);
    if (!mastering_) return AudioStatus::OutOfMemory;
    mixer_->setMastering(mastering_);
    *voice = mastering_;
    return AudioStatus::Ok;
}

void VoiceEngine::detachMastering(MasteringVoice* voice)
{
    std::lock_guard<std::mutex> lock(mixer_->mutex());
    if (mastering_ != voice) return;
    mixer_->setMastering(nullptr);
    mastering_ = nullptr;
}

AudioResult VoiceEngine::getDeviceDetails(DeviceDetails& details) const
{
    if (AudioResult failure = AudioTestHooks::takeFailure(AudioOperation::GetDeviceDetails); audioFailed(failure))
        return failure;
    details = details_;
    return AudioStatus::Ok;
}

AudioResult VoiceEngine::createSourceVoice(SourceVoice** voice, const PcmFormat& format, float maxFrequencyRatio)
{
    if (AudioResult failure = AudioTestHooks::takeFailure(AudioOperation::CreateSourceVoice); audioFailed(failure))
        return failure;
    if (!voice || !format.isPlayable() || !isUsableMaxRatio(maxFrequencyRatio)) return AudioStatus::InvalidArgument;
    return attachVoice(voice, [&] { return new SourceVoice(*mixer_, format, maxFrequencyRatio); });
}

AudioResult VoiceEngine::createGeneratorVoice(GeneratorVoice** voice, VoiceGenerator& generator, uint32_t channels,
                                              uint32_t sampleRate, float maxFrequencyRatio)
{
    if (AudioResult failure = AudioTestHooks::takeFailure(AudioOperation::CreateSourceVoice); audioFailed(failure))
        return failure;
    const PcmFormat made{SampleKind::Float, uint16_t(channels), 32, sampleRate};
    if (!voice || channels > PcmFormat::MaxChannels || !made.isPlayable() || !isUsableMaxRatio(maxFrequencyRatio))
        return AudioStatus::InvalidArgument;
    return attachVoice(voice,
                       [&] { return new GeneratorVoice(*mixer_, generator, channels, sampleRate, maxFrequencyRatio); });
}

template <typename V, typename Make>
AudioResult VoiceEngine::attachVoice(V** voice, Make make)
{
    {
        std::lock_guard<std::mutex> lock(mixer_->mutex());
        if (!mastering_) return AudioStatus::InvalidCall;
    }
    V* created = nullptr;
    try {
        created = make();
    } catch (const std::bad_alloc&) {
        return AudioStatus::OutOfMemory;
    }
    std::lock_guard<std::mutex> lock(mixer_->mutex());
    try {
        mixer_->attach(created);
    } catch (const std::bad_alloc&) {
        delete created;
        return AudioStatus::OutOfMemory;
    }
    *voice = created;
    return AudioStatus::Ok;
}

void VoiceEngine::stopEngine()
{
    if (output_ && outputRunning_) output_->stop();
    outputRunning_ = false;
}

AudioResult VoiceEngine::startEngine()
{
    if (outputRunning_) return AudioStatus::Ok;
    const AudioResult result = output_->start(*mixer_);
    outputRunning_ = audioSucceeded(result);
    return result;
}

AudioResult VoiceEngine::renderOffline(float* interleaved, uint32_t frames)
{
    if (outputKind_ != OutputKind::Offline) return AudioStatus::InvalidCall;
    if (!interleaved && frames > 0) return AudioStatus::InvalidArgument;
    // Pulled straight from the mixer; silence while stopped, like a device
    // that is not pulling.
    if (outputRunning_)
        mixer_->render(interleaved, frames);
    else
        std::fill(interleaved, interleaved + size_t(frames) * mixer_->channels(), 0.0f);
    return AudioStatus::Ok;
}

OutputKind VoiceEngine::getPlayingOutputKind() const
{
    return output_->lost() ? OutputKind::Null : outputKind_;
}

uint32_t VoiceEngine::getQuantumFrames() const { return mixer_->quantumFrames(); }

uint64_t VoiceEngine::getRenderedFrames() const { return mixer_->renderedFrames(); }

} // namespace Nerova::Sys
