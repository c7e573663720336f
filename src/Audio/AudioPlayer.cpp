/*
 * Keeps what players have in common: references to the device, stream and decoder, the clamped
 * volume and pitch, the loop range and the play flags. Initialization takes the stream first and
 * then passes its decoder to initializeDecoder, which a derived player can override to check or
 * prepare it. The flags are just read here; a derived player's play, pause and stop change them.
 */
#include <Nerova/Audio/AudioPlayer.h>

#include <Nerova/Audio/AudioDecoder.h>
#include <Nerova/Audio/AudioDevice.h>
#include <Nerova/Audio/AudioStream.h>
#include <Nerova/Base/Exception.h>

#include <algorithm>

namespace Nerova {

AudioPlayer::AudioPlayer(AudioDevice* device) : m_device(device)
{
    if (m_device) {
        m_device->addRef();
    }
}

AudioPlayer::~AudioPlayer()
{
    m_decoder.reset();
    if (m_stream) {
        m_stream->release();
    }
    if (m_device) {
        m_device->release();
    }
}

void AudioPlayer::initialize(AudioStream* stream, bool enable3D)
{
    if (!stream) {
        NR_THROW(ArgumentException);
    }
    // Taken before the old stream is released, so that initializing again with the same stream
    // cannot destroy it in between.
    stream->addRef();
    if (m_stream) {
        m_stream->release();
    }
    m_stream = stream;
    initializeDecoder(stream->getDecoder(), enable3D);
}

void AudioPlayer::initializeDecoder(AudioDecoder* decoder, bool /*enable3D*/)
{
    if (!decoder) {
        NR_THROW(ArgumentException);
    }
    m_decoder.reset(decoder, true);
    m_decoder->getLoopRange(&m_loopBegin, &m_loopLength);
}

AudioStream* AudioPlayer::getAudioStream() const { return m_stream; }

void AudioPlayer::setVolume(float volume) { m_volume = std::clamp(volume, MinVolume, MaxVolume); }
float AudioPlayer::getVolume() const { return m_volume; }
void AudioPlayer::setPitch(float pitch) { m_pitch = std::clamp(pitch, MinPitch, MaxPitch); }
float AudioPlayer::getPitch() const { return m_pitch; }

void AudioPlayer::setLoopRange(uint32_t begin, uint32_t length)
{
    // (0, 0) brings back the decoder's own range instead of storing an empty one.
    if (begin == 0 && length == 0 && m_decoder) {
        m_decoder->getLoopRange(&m_loopBegin, &m_loopLength);
        return;
    }
    m_loopBegin = begin;
    m_loopLength = length;
}

bool AudioPlayer::isPlaying() const { return m_playing; }
bool AudioPlayer::isPausing() const { return m_pausing; }

PlayingState AudioPlayer::getPlayingState() const
{
    // Tested first, because a paused player can still have its playing flag set.
    if (m_pausing) return PlayingState::Paused;
    if (m_playing) return PlayingState::Playing;
    return PlayingState::Stopped;
}

void AudioPlayer::setLoopEnabled(bool enabled) { m_loopEnabled = enabled; }
bool AudioPlayer::isLoopEnabled() const { return m_loopEnabled; }

} // namespace Nerova
