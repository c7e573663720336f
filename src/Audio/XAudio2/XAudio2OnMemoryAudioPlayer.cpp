#include <Nerova/Audio/XAudio2/XAudio2OnMemoryAudioPlayer.h>

#include <Nerova/Audio/AudioDecoder.h>
#include <Nerova/Base/Exception.h>

#include <NerovaSys/Audio/VoiceBuffer.h>

namespace Nerova {

XAudio2OnMemoryAudioPlayer::XAudio2OnMemoryAudioPlayer(XAudio2AudioDevice* device)
    : XAudio2AudioPlayerBase(device)
{
}

XAudio2OnMemoryAudioPlayer::~XAudio2OnMemoryAudioPlayer() { destroyVoice(m_voice, false); }

void XAudio2OnMemoryAudioPlayer::initializeDecoder(AudioDecoder* decoder, bool enable3D)
{
    XAudio2AudioPlayerBase::initializeDecoder(decoder, enable3D);
    m_decoder->fillOnMemoryBuffer();
}

void XAudio2OnMemoryAudioPlayer::setVolume(float volume)
{
    AudioPlayer::setVolume(volume);
    if (m_voice) applyVolume(m_voice);
}

void XAudio2OnMemoryAudioPlayer::setPitch(float pitch)
{
    AudioPlayer::setPitch(pitch);
    if (m_voice) applyPitch(m_voice);
}

uint64_t XAudio2OnMemoryAudioPlayer::getPlayedSamples() const
{
    if (!m_voice) return 0;
    Sys::VoiceState state;
    m_voice->getState(state);
    return state.samplesPlayed;
}

void XAudio2OnMemoryAudioPlayer::play()
{
    stop();
    m_voice = createVoice();

    Sys::VoiceBuffer buffer;
    buffer.endOfStream = true;
    buffer.audioBytes = m_decoder->getOnMemoryPcmBufferSize();
    buffer.audioData = m_decoder->getOnMemoryPcmBuffer();
    m_submittedLoop = m_loopEnabled;
    if (m_loopEnabled) {
        // A loop that reaches past the data loops to its end, and one that
        // starts past it loops the whole data, as the streaming player does.
        const uint32_t frameBytes = m_voice->getFormat().bytesPerFrame();
        const uint32_t frames = frameBytes ? buffer.audioBytes / frameBytes : 0;
        uint32_t begin = m_loopBegin;
        uint32_t length = m_loopLength;
        if (begin >= frames) {
            begin = 0;
            length = 0;
        } else if (length > frames - begin) {
            length = 0;
        }
        buffer.loopBegin = begin;
        buffer.loopLength = length;
        buffer.loopCount = Sys::VoiceLoopInfinite;
    }
    if (Sys::AudioResult r = m_voice->submitSourceBuffer(buffer); Sys::audioFailed(r)) {
        NR_THROW(COMException, r);
    }
    applyVolume(m_voice);
    applyPitch(m_voice);
    // Positioned before it starts, so not one quantum plays unpanned.
    update3D(m_voice);
    if (Sys::AudioResult r = m_voice->start(); Sys::audioFailed(r)) {
        NR_THROW(COMException, r);
    }
    m_playing = true;
    m_pausing = false;
    polling();
}

void XAudio2OnMemoryAudioPlayer::stop()
{
    m_playing = false;
    m_pausing = false;
    destroyVoice(m_voice, true);
}

void XAudio2OnMemoryAudioPlayer::pause(bool pause) { pauseVoice(m_voice, pause); }

bool XAudio2OnMemoryAudioPlayer::polling()
{
    if (!m_voice || !m_playing) return false;
    if (m_pausing) return true;
    if (!m_submittedLoop) {
        Sys::VoiceState state;
        m_voice->getState(state);
        if (state.buffersQueued == 0) {
            stop();
            return false;
        }
    }
    update3D(m_voice);
    return true;
}

}  // namespace Nerova
