/*
 * Ties an output to the mixer that feeds it and hands out the voices that play through them.
 * Creation opens the output first, builds the mixer from the format the output agreed to, then
 * starts the output on that mixer. A mastering voice has to exist before source or generator
 * voices can be made, and these pass to the mixer once constructed. Stopping can be undone by
 * starting again, while closing silences the mixer for good and drops the output. The mixer
 * outlives the output, so its counters and settings can still be read after closing.
 */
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
    return std::isfinite(ratio) && ratio >= Voice::MinFrequencyRatio &&
        ratio <= VoiceEngine::MaxFrequencyRatioLimit;
}

} // namespace

VoiceEngine::VoiceEngine() = default;

AudioResult VoiceEngine::create(std::unique_ptr<VoiceEngine>& engine)
{
    return create(engine, AudioTestHooks::outputPreference());
}

// The caller's pointer is assigned only after opening succeeded, so a failure leaves whatever it
// held before. A half-opened engine is destroyed on the way out, which is why the destructor copes
// with a missing output or mixer.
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
    const AudioResult result = AudioOutputTable::open(request, m_output, m_outputKind);
    if (audioFailed(result)) return result;

    const OutputFormat format = m_output->agreedFormat();
    m_mixer = std::make_unique<Mixer>(format.channels, format.sampleRate);
    m_details.deviceId = format.deviceId;
    m_details.displayName = format.displayName;
    m_details.role = 0;
    m_details.formatTag = 3;
    m_details.channels = uint16_t(format.channels);
    m_details.sampleRate = format.sampleRate;
    m_details.bitsPerSample = 32;
    // One frame of 32-bit floats: stereo gives 2 * 4 = 8 bytes, and at 48000 Hz the next line
    // yields 384000 bytes per second.
    m_details.blockAlign = uint16_t(format.channels * sizeof(float));
    m_details.avgBytesPerSec = format.sampleRate * m_details.blockAlign;
    m_details.extraSize = 0;
    m_details.channelMask = DeviceDetails::speakerMaskFor(format.channels);

    return startEngine();
}

// The output is stopped and released before the voices go, so it no longer pulls from the mixer
// while they are destroyed. Rendering is held before the mixer's mutex is taken; keep that order.
VoiceEngine::~VoiceEngine()
{
    stopEngine();
    m_output.reset();
    if (m_mixer) {
        const std::unique_lock<std::mutex> rendering = m_mixer->holdRendering();
        std::lock_guard<std::mutex> lock(m_mixer->mutex());
        m_mixer->destroyVoices();
        m_mixer->setMastering(nullptr);
    }
    // By now the mixer has dropped its pointer to this voice and both locks are released.
    delete m_mastering;
}

AudioResult VoiceEngine::createMasteringVoice(MasteringVoice** voice, uint32_t channels, uint32_t sampleRate)
{
    if (AudioResult failure = AudioTestHooks::takeFailure(AudioOperation::CreateMasteringVoice);
        audioFailed(failure))
        return failure;
    if (!voice) return AudioStatus::InvalidArgument;
    // Zero means "whatever the mixer uses"; another value has to match exactly, as nothing is
    // converted here. Asking for 2 channels on a 6-channel mixer is refused.
    if ((channels != 0 && channels != m_mixer->channels()) ||
        (sampleRate != 0 && sampleRate != m_mixer->sampleRate()))
        return AudioStatus::InvalidArgument;
    // Held from the check to the assignment, so two threads cannot both find no mastering voice
    // and create one each.
    std::lock_guard<std::mutex> lock(m_mixer->mutex());
    if (m_mastering) return AudioStatus::InvalidCall;
    m_mastering = new (std::nothrow)
        MasteringVoice(*this, m_mixer->channels(), m_mixer->sampleRate(), m_details.channelMask);
    if (!m_mastering) return AudioStatus::OutOfMemory;
    m_mixer->setMastering(m_mastering);
    *voice = m_mastering;
    return AudioStatus::Ok;
}

void VoiceEngine::detachMastering(MasteringVoice* voice)
{
    std::lock_guard<std::mutex> lock(m_mixer->mutex());
    // A voice that is not the current one changes nothing. The pointer is only forgotten, not
    // deleted, and a new mastering voice may then be created.
    if (m_mastering != voice) return;
    m_mixer->setMastering(nullptr);
    m_mastering = nullptr;
}

AudioResult VoiceEngine::getDeviceDetails(DeviceDetails& details) const
{
    if (AudioResult failure = AudioTestHooks::takeFailure(AudioOperation::GetDeviceDetails);
        audioFailed(failure))
        return failure;
    details = m_details;
    return AudioStatus::Ok;
}

AudioResult VoiceEngine::createSourceVoice(
    SourceVoice** voice, const PcmFormat& format, float maxFrequencyRatio)
{
    if (AudioResult failure = AudioTestHooks::takeFailure(AudioOperation::CreateSourceVoice);
        audioFailed(failure))
        return failure;
    if (!voice || !format.isPlayable() || !isUsableMaxRatio(maxFrequencyRatio))
        return AudioStatus::InvalidArgument;
    return attachVoice(voice, [&] { return new SourceVoice(*m_mixer, format, maxFrequencyRatio); });
}

AudioResult VoiceEngine::createGeneratorVoice(GeneratorVoice** voice, VoiceGenerator& generator,
    uint32_t channels, uint32_t sampleRate, float maxFrequencyRatio)
{
    if (AudioResult failure = AudioTestHooks::takeFailure(AudioOperation::CreateSourceVoice);
        audioFailed(failure))
        return failure;
    const PcmFormat made{SampleKind::Float, uint16_t(channels), 32, sampleRate};
    // The channel count is checked before narrowing as well: 65538 would become 2 in the 16-bit
    // field and look playable.
    if (!voice || channels > PcmFormat::MaxChannels || !made.isPlayable() ||
        !isUsableMaxRatio(maxFrequencyRatio))
        return AudioStatus::InvalidArgument;
    return attachVoice(voice,
        [&] { return new GeneratorVoice(*m_mixer, generator, channels, sampleRate, maxFrequencyRatio); });
}

// Takes construction as a callable so that both kinds of voice share the mastering check and the
// handling of exhausted memory. The caller's pointer is written only on success.
template <typename V, typename Make>
AudioResult VoiceEngine::attachVoice(V** voice, Make make)
{
    if (!m_mixer->mastering()) return AudioStatus::InvalidCall;
    V* created = nullptr;
    try {
        created = make();
    } catch (const std::bad_alloc&) {
        return AudioStatus::OutOfMemory;
    }
    // The mixer attaches it at the start of its next quantum: a voice started
    // now is heard from then on, as if attached at once.
    m_mixer->handOver(created);
    *voice = created;
    return AudioStatus::Ok;
}

// Does nothing to an output that is already stopped or gone, so the destructor can call it after
// closeOutput().
void VoiceEngine::stopEngine()
{
    if (m_output && m_outputRunning) m_output->stop();
    m_outputRunning = false;
}

void VoiceEngine::closeOutput()
{
    // Silenced first: a quantum in flight stops where it is, and the stop
    // waits for what one voice takes, not for a mix of thousands.
    m_mixer->silence();
    stopEngine();
    // Makes a later startEngine() return InvalidCall before it reaches the output pointer, which
    // is reset below.
    m_outputClosed = true;
    // The device goes now, on the closing thread: the voices may be freed
    // later on another, and the device library must not be shut down there
    // while the host goes on using it.
    m_output.reset();
}

bool VoiceEngine::isOutputClosed() const { return m_mixer->silenced(); }

AudioResult VoiceEngine::startEngine()
{
    if (m_outputRunning) return AudioStatus::Ok;
    if (m_outputClosed) return AudioStatus::InvalidCall;
    const AudioResult result = m_output->start(*m_mixer);
    // A failed start leaves the flag false, so the call can be repeated.
    m_outputRunning = audioSucceeded(result);
    return result;
}

AudioResult VoiceEngine::renderOffline(float* interleaved, uint32_t frames)
{
    if (m_outputKind != OutputKind::Offline) return AudioStatus::InvalidCall;
    // A null buffer is accepted for zero frames, where nothing is written.
    if (!interleaved && frames > 0) return AudioStatus::InvalidArgument;
    // Pulled straight from the mixer; silence while stopped, like a device
    // that is not pulling.
    if (m_outputRunning)
        m_mixer->render(interleaved, frames);
    else
        std::fill(interleaved, interleaved + size_t(frames) * m_mixer->channels(), 0.0f);
    return AudioStatus::Ok;
}

OutputKind VoiceEngine::getPlayingOutputKind() const
{
    // A lost output is reported as Null though m_outputKind keeps the kind that was opened. After
    // closing there is no output to ask, and the opened kind is returned.
    return m_output && m_output->lost() ? OutputKind::Null : m_outputKind;
}

uint32_t VoiceEngine::getQuantumFrames() const { return m_mixer->quantumFrames(); }

uint64_t VoiceEngine::getRenderedFrames() const { return m_mixer->renderedFrames(); }

} // namespace Nerova::Sys
