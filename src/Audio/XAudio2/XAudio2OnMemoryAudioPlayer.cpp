#include <Nerova/Audio/XAudio2/XAudio2OnMemoryAudioPlayer.h>

#include "../AudioFailure.h"

#include <Nerova/Audio/AudioDecoder.h>
#include <Nerova/Audio/XAudio2/DecoderReadTurns.h>
#include <Nerova/Base/Exception.h>

#include <NerovaSys/Audio/VoiceBuffer.h>

namespace Nerova {

XAudio2OnMemoryAudioPlayer::XAudio2OnMemoryAudioPlayer(XAudio2AudioDevice* device) :
    XAudio2AudioPlayerBase(device)
{ }

XAudio2OnMemoryAudioPlayer::~XAudio2OnMemoryAudioPlayer() { destroyVoice(false); }

void XAudio2OnMemoryAudioPlayer::initializeDecoder(AudioDecoder* decoder, bool enable3D)
{
    XAudio2AudioPlayerBase::initializeDecoder(decoder, enable3D);
    // Streaming players of the same data may read this decoder meanwhile.
    DecoderReadTurns::fillOnMemoryBuffer(*m_decoder);
}

void XAudio2OnMemoryAudioPlayer::play()
{
    // createVoice() overwrites m_voice without destroying it, so the former voice has to go first.
    stop();
    createVoice();

    Sys::VoiceBuffer buffer;
    buffer.endOfStream = true;
    buffer.audioBytes = m_decoder->getOnMemoryPcmBufferSize();
    buffer.audioData = m_decoder->getOnMemoryPcmBuffer();
    const uint32_t frameBytes = m_voice->getFormat().bytesPerFrame();
    const uint32_t frames = frameBytes ? buffer.audioBytes / frameBytes : 0;
    // Empty data has nothing to loop.
    m_submittedLoop = m_loopEnabled && frames > 0;
    if (m_submittedLoop) {
        // A loop that reaches past the data loops to its end, and one that
        // starts past it loops the whole data, as the streaming player does.
        uint32_t begin = m_loopBegin;
        uint32_t length = m_loopLength;
        // Checked first, so that frames - begin below cannot wrap around. With 1000 frames, a loop
        // of 300 from 800 exceeds the 200 left and gets length 0, which means up to the end.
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
    CheckAudioResult(m_voice->submitSourceBuffer(buffer));
    startVoice();
}

bool XAudio2OnMemoryAudioPlayer::polling()
{
    if (!m_voice || !m_playing) return false;
    if (m_pausing) return true;
    // Asks what was submitted, not m_loopEnabled, which may have changed since play().
    if (!m_submittedLoop) {
        Sys::VoiceState state;
        m_voice->getState(state);
        if (state.buffersQueued == 0) {
            stop();
            return false;
        }
    }
    update3D();
    return true;
}

} // namespace Nerova
