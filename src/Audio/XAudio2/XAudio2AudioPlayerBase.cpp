#include <Nerova/Audio/XAudio2/XAudio2AudioPlayerBase.h>

#include "../AudioFailure.h"
#include "../DecoderSupport.h"

#include <Nerova/Audio/AudioDecoder.h>
#include <Nerova/Audio/EmitterState.h>
#include <Nerova/Audio/XAudio2/XAudio2AudioDevice.h>
#include <Nerova/Base/Exception.h>

#include <NerovaSys/Audio/AudioResult.h>

namespace Nerova {

namespace {

constexpr float MaxFrequencyRatio = 2.0f;

// What a player without 3D state answers for its position.
constexpr Vector3 NoPosition{};

} // namespace

XAudio2AudioPlayerBase::XAudio2AudioPlayerBase(XAudio2AudioDevice* device) :
    AudioPlayer(device), m_xaudio2Device(device)
{ }

XAudio2AudioPlayerBase::~XAudio2AudioPlayerBase() { destroyVoice(false); }

void XAudio2AudioPlayerBase::initializeDecoder(AudioDecoder* decoder, bool enable3D)
{
    AudioPlayer::initializeDecoder(decoder, enable3D);
    const WaveFormat* format = decoder->getWaveFormat();
    if (!format) {
        // Data without PCM (MIDI) has no place on this device.
        NR_THROW(ArgumentException);
    }
    if (enable3D) {
        m_emitterState = std::make_unique<EmitterState>(format->channels);
    }
}

bool XAudio2AudioPlayerBase::is3DSoundEnabled() const { return m_emitterState != nullptr; }

void XAudio2AudioPlayerBase::setPosition(const Vector3& position)
{
    if (m_emitterState) m_emitterState->position = position;
}

const Vector3& XAudio2AudioPlayerBase::getPosition() const
{
    return m_emitterState ? m_emitterState->position : NoPosition;
}

void XAudio2AudioPlayerBase::setVelocity(const Vector3& velocity)
{
    if (m_emitterState) m_emitterState->velocity = velocity;
}

void XAudio2AudioPlayerBase::setEmitterMaxDistance(float distance)
{
    if (m_emitterState) m_emitterState->maxDistance = distance;
}

float XAudio2AudioPlayerBase::getEmitterMaxDistance() const
{
    return m_emitterState ? m_emitterState->maxDistance : 0.0f;
}

EmitterState* XAudio2AudioPlayerBase::getEmitterState() const { return m_emitterState.get(); }

Sys::PcmFormat XAudio2AudioPlayerBase::convertWaveFormat(const WaveFormat& format)
{
    Sys::PcmFormat pcm;
    if (!DecoderSupport::toPcmFormat(format, pcm)) {
        NR_THROW(COMException, Sys::AudioStatus::InvalidArgument);
    }
    return pcm;
}

Sys::SourceVoice* XAudio2AudioPlayerBase::getSourceVoice() const { return m_voice; }

void XAudio2AudioPlayerBase::setVolume(float volume)
{
    AudioPlayer::setVolume(volume);
    if (!m_voice) return;
    CheckAudioResult(m_voice->setVolume(m_volume));
}

void XAudio2AudioPlayerBase::setPitch(float pitch)
{
    AudioPlayer::setPitch(pitch);
    if (!m_voice) return;
    CheckAudioResult(m_voice->setFrequencyRatio(m_pitch));
}

uint64_t XAudio2AudioPlayerBase::getPlayedSamples() const
{
    if (!m_voice) return 0;
    Sys::VoiceState state;
    m_voice->getState(state);
    return state.samplesPlayed;
}

void XAudio2AudioPlayerBase::createVoice()
{
    const Sys::PcmFormat format = convertWaveFormat(*m_decoder->getWaveFormat());
    Sys::VoiceEngine* engine = m_xaudio2Device->getVoiceEngine();
    if (!engine) {
        NR_THROW(COMException, Sys::AudioStatus::InvalidCall);
    }
    Sys::SourceVoice* voice = nullptr;
    CheckAudioResult(engine->createSourceVoice(&voice, format, MaxFrequencyRatio));
    m_voice = voice;
    CheckAudioResult(m_voice->flushSourceBuffers());
}

void XAudio2AudioPlayerBase::startVoice()
{
    CheckAudioResult(m_voice->setVolume(m_volume));
    CheckAudioResult(m_voice->setFrequencyRatio(m_pitch));
    // Positioned before it starts, so not one quantum plays unpanned.
    update3D();
    CheckAudioResult(m_voice->start());
    m_playing = true;
    m_pausing = false;
    polling();
}

void XAudio2AudioPlayerBase::update3D()
{
    if (!m_emitterState || !m_voice) {
        return;
    }
    if (!m_xaudio2Device->calculateEmitter(m_emitterState.get())) {
        // Nothing usable follows from the position, the movement or the
        // listener: the voice stays as it was placed last, or at its own
        // pitch and unpanned when it never was, and plays out on time.
        return;
    }
    const Sys::SpatialDspSettings& dsp = m_emitterState->dspSettings;
    // The product may pass the voice's maximum ratio; the voice limits it.
    CheckAudioResult(m_voice->setFrequencyRatio(dsp.dopplerFactor * m_pitch));
    CheckAudioResult(m_voice->setOutputMatrix(m_xaudio2Device->getMasteringVoice(), dsp.sourceChannelCount,
        dsp.destinationChannelCount, dsp.matrixCoefficients));
}

void XAudio2AudioPlayerBase::destroyVoice(bool checked)
{
    if (!m_voice) {
        return;
    }
    // The voice goes whatever its calls answer, so that a failing stop
    // cannot leave it playing with nobody to destroy it.
    Sys::SourceVoice* dying = m_voice;
    m_voice = nullptr;
    // Once the output is closed nothing is heard: the voice is cut and
    // freed at once, with none of the stop's and flush's work for a glide.
    const Sys::VoiceEngine* engine = m_xaudio2Device->getVoiceEngine();
    if (engine && engine->isOutputClosed()) {
        dying->destroy();
        return;
    }
    const Sys::AudioResult stopped = dying->stop();
    const Sys::AudioResult flushed = dying->flushSourceBuffers();
    dying->destroy();
    if (checked) {
        CheckAudioResult(stopped);
        CheckAudioResult(flushed);
    }
}

void XAudio2AudioPlayerBase::stop()
{
    m_playing = false;
    m_pausing = false;
    destroyVoice(true);
}

void XAudio2AudioPlayerBase::pause(bool pause)
{
    if (!m_voice || !m_playing) {
        return;
    }
    if (pause && !m_pausing) {
        // Stopping keeps the queued buffers and the position.
        CheckAudioResult(m_voice->stop());
        m_pausing = true;
    } else if (!pause && m_pausing) {
        CheckAudioResult(m_voice->start());
        m_pausing = false;
    }
}

} // namespace Nerova
