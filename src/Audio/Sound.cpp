#include <Nerova/Audio/Sound.h>

#include <Nerova/Audio/AudioManagerImpl.h>
#include <Nerova/Audio/AudioPlayer.h>
#include <Nerova/Audio/AudioStream.h>
#include <Nerova/Audio/DirectMusic/DirectMusicAudioPlayer.h>
#include <Nerova/Base/Exception.h>
#include <Nerova/Base/Memory.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/Cache/CacheLookupKey.h>
#include <Nerova/IO/FileManager.h>
#include <Nerova/IO/PathName.h>
#include <Nerova/IO/Stream.h>
#include <Nerova/TypeInfo.h>

#include <new>

namespace Nerova {

namespace {

/// MIDI positions and lengths count music-time ticks, 768 a quarter note.
constexpr int MidiTicksPerQuarterNote = 768;

// One slot shared by all Sounds, not a value per object.
void* s_bindingTypeInfo = nullptr;

// A NaN passes a plain clamp and would silence the whole mix once it
// reaches a voice: it goes to the lower bound.
float clampTo(float value, float low, float high)
{
    // Written as a negated comparison because any comparison with NaN is false; `value < low`
    // would let it through.
    if (!(value >= low)) {
        return low;
    }
    return value > high ? high : value;
}

float clampVolume(float value) { return clampTo(value, 0.0f, 1.0f); }
float clampPitch(float value) { return clampTo(value, 0.5f, 2.0f); }

} // namespace

// The result is copied out while the lock is still held, so a Vector3 never arrives half updated.
template <typename Value>
Value Sound::readLocked(const Value& field)
{
    Threading::MutexScopedLock lock(m_mutex);
    return field;
}

template <typename Value>
void Sound::storeLocked(Value& field, const Value& value)
{
    Threading::MutexScopedLock lock(m_mutex);
    field = value;
}

// Storing comes first and happens even without a player, so that createPlayerFromSettings() can
// apply the value later. The lock covers both steps, which keeps the field and the player in
// agreement when two threads set the same property.
template <typename Value, typename Argument>
void Sound::storeAndForward(Value& field, const Value& value, void (AudioPlayer::*forward)(Argument))
{
    Threading::MutexScopedLock lock(m_mutex);
    field = value;
    if (m_player) {
        (m_player->*forward)(value);
    }
}

// Takes its own reference to both objects; the destructor gives them back.
Sound::Sound(AudioManagerImpl* manager, AudioStream* stream) : m_manager(manager), m_stream(stream)
{
    m_manager->addRef();
    m_stream->addRef();
}

Sound::~Sound()
{
    delete m_playerFailure;
    m_stream->release();
    if (m_player) {
        m_player->release();
    }
    m_manager->release();
}

Sound* Sound::create(const TChar* path, AudioManagerImpl* manager)
{
    if (!manager) {
        manager = GetCurrentAudioManager();
    }
    if (!manager) {
        NR_THROW(InvalidOperationException);
    }
    // The file must exist even when its data is cached: a missing file fails
    // here, not at a later pass.
    Stream* source = manager->getFileManager()->createFileStream(path, true);
    // The reference to the new file stream belongs to this function and is given back on both
    // paths, also when building the key or the sound throws.
    try {
        CacheLookupKey key{PathName(path)};
        Sound* sound = manager->createSound(source, key, 1);
        source->release();
        return sound;
    } catch (...) {
        source->release();
        throw;
    }
}

Sound* Sound::createFromStream(Stream* source, bool async)
{
    AudioManagerImpl* manager = GetCurrentAudioManager();
    if (!manager) {
        NR_THROW(InvalidOperationException);
    }
    // An empty key is passed here because a bare stream has no path to be looked up by, unlike in
    // create().
    return manager->createSound(source, CacheLookupKey(), async ? 1 : 0);
}

// Makes the player at once instead of waiting for polling(). It throws when a player exists
// already or the data is still loading, and a stored load failure comes out of checkLoaded()
// itself.
void Sound::createAudioPlayerSync()
{
    Threading::MutexScopedLock lock(m_mutex);
    if (m_player || !m_stream->checkLoaded()) {
        NR_THROW(InvalidOperationException);
    }
    m_player = m_manager->createAudioPlayer(m_stream, m_playingMode, m_enable3D);
}

// During a fade this lasts only until the next pass, where stepFade() writes its own value over
// it.
void Sound::setVolume(float volume)
{
    Threading::MutexScopedLock lock(m_mutex);
    applyVolume(clampVolume(volume));
}

float Sound::getVolume() { return readLocked(m_volume); }

void Sound::setPitch(float pitch) { storeAndForward(m_pitch, clampPitch(pitch), &AudioPlayer::setPitch); }

float Sound::getPitch() { return readLocked(m_pitch); }

void Sound::setLoopEnabled(bool enabled)
{
    storeAndForward(m_loopEnabled, enabled, &AudioPlayer::setLoopEnabled);
}

bool Sound::isLoopEnabled() { return readLocked(m_loopEnabled); }

// Stores the pair under one lock, so that getLoopRange() never sees a new begin with an old
// length.
void Sound::setLoopRange(std::uint32_t begin, std::uint32_t length)
{
    Threading::MutexScopedLock lock(m_mutex);
    m_loopBegin = begin;
    m_loopLength = length;
    if (m_player) {
        m_player->setLoopRange(begin, length);
    }
}

void Sound::getLoopRange(std::uint32_t* begin, std::uint32_t* length)
{
    Threading::MutexScopedLock lock(m_mutex);
    *begin = m_loopBegin;
    *length = m_loopLength;
}

// Read only when a player is created: a change made afterwards does not reach the existing player.
// The same holds for setPlayingMode().
void Sound::set3DEnabled(bool enabled) { storeLocked(m_enable3D, enabled); }

bool Sound::is3DEnabled() { return readLocked(m_enable3D); }

void Sound::setPlayingMode(SoundPlayingMode mode) { storeLocked(m_playingMode, mode); }

SoundPlayingMode Sound::getPlayingMode() { return readLocked(m_playingMode); }

void Sound::setEmitterPosition(const Vector3& position)
{
    storeAndForward(m_emitterPosition, position, &AudioPlayer::setPosition);
}

Vector3 Sound::getEmitterPosition() { return readLocked(m_emitterPosition); }

void Sound::setEmitterVelocity(const Vector3& velocity)
{
    storeAndForward(m_emitterVelocity, velocity, &AudioPlayer::setVelocity);
}

Vector3 Sound::getEmitterVelocity() { return readLocked(m_emitterVelocity); }

void Sound::setEmitterMaxDistance(float distance)
{
    storeAndForward(m_emitterMaxDistance, distance, &AudioPlayer::setEmitterMaxDistance);
}

float Sound::getEmitterMaxDistance() { return readLocked(m_emitterMaxDistance); }

void Sound::play()
{
    Threading::MutexScopedLock lock(m_mutex);
    raisePlayerFailureLocked();
    raiseLoadFailureLocked();
    m_playingState = PlayingState::Playing;
    if (m_player) {
        try {
            m_player->play();
        } catch (Exception& e) {
            // The data is read from here on (a streamed file that is gone
            // fails now): the host hears which file.
            m_stream->nameSourceIn(e);
            if (dynamic_cast<const IOException*>(&e)) {
                // The data gave out: kept as the player's failure, as one on
                // the polling thread is, so that no later play succeeds on
                // what a decoder has left of it.
                keepPlayerFailure();
            }
            m_playingState = PlayingState::Stopped;
            throw;
        }
    }
    m_manager->requestPolling();
}

void Sound::stop()
{
    Threading::MutexScopedLock lock(m_mutex);
    m_playingState = PlayingState::Stopped;
    // A fade outliving the stop would act on the next play: stop it there
    // and start it at a level the fade never meant for it.
    endFadeAtStop();
    if (m_player) {
        m_player->stop();
    }
}

void Sound::pause()
{
    Threading::MutexScopedLock lock(m_mutex);
    raisePlayerFailureLocked();
    raiseLoadFailureLocked();
    m_playingState = PlayingState::Paused;
    if (m_player) {
        m_player->pause(true);
    }
}

void Sound::resume()
{
    Threading::MutexScopedLock lock(m_mutex);
    // A stopped or already playing sound is left as it is; only play() starts one from Stopped.
    if (m_playingState != PlayingState::Paused) {
        return;
    }
    m_playingState = PlayingState::Playing;
    if (m_player) {
        m_player->pause(false);
    }
    m_manager->requestPolling();
}

PlayingState Sound::getPlayingState() { return readLocked(m_playingState); }

// Starts from the current volume and replaces any fade still running. Only the start values are
// set here; stepFade() does the rest from polling(), including the behavior at the end, even for
// an immediate fade.
void Sound::fadeVolume(float target, double seconds, SoundFadeBehavior behavior)
{
    Threading::MutexScopedLock lock(m_mutex);
    const float clampedTarget = clampVolume(target);
    // A time that is not a positive number (NaN included) completes the
    // fade at the next pass.
    const bool immediate = !(seconds > 0.0);
    if (immediate) {
        applyVolume(clampedTarget);
    }
    m_fadeStartValue = m_volume;
    m_fadeTargetValue = clampedTarget;
    m_fadeDuration = immediate ? 0.0 : seconds;
    m_fadeTime = 0.0;
    m_fadeValue = immediate ? clampedTarget : m_fadeStartValue;
    m_fadeBehavior = behavior;
    m_fading = true;
    m_manager->requestPolling();
}

bool Sound::isFading() { return readLocked(m_fading); }

int Sound::getSamplingRate()
{
    Threading::MutexScopedLock lock(m_mutex);
    if (!m_stream->checkLoaded()) {
        return 0;
    }
    // MIDI is answered before the decoder is asked, so its rate is in ticks: at 768 a quarter
    // note, position 1536 is two quarter notes in.
    if (m_stream->getFormat() == AudioFormatKind::Midi) {
        return MidiTicksPerQuarterNote;
    }
    const WaveFormat* format = m_stream->getDecoder()->getWaveFormat();
    return format ? static_cast<int>(format->samplesPerSec) : 0;
}

std::int64_t Sound::getTotalSamples()
{
    Threading::MutexScopedLock lock(m_mutex);
    if (!m_stream->checkLoaded()) {
        return 0;
    }
    if (m_stream->getFormat() == AudioFormatKind::Midi) {
        // The length of MIDI data is its segment's, known to the MIDI player.
        auto* midiPlayer = dynamic_cast<DirectMusicAudioPlayer*>(m_player);
        // Stays 0 until polling() or createAudioPlayerSync() has made the player, even though the
        // data is loaded.
        return midiPlayer ? static_cast<std::int64_t>(midiPlayer->getTotalLength()) : 0;
    }
    return static_cast<std::int64_t>(m_stream->getDecoder()->getTotalUnits());
}

std::int64_t Sound::getPlayedSamples()
{
    Threading::MutexScopedLock lock(m_mutex);
    return m_player ? static_cast<std::int64_t>(m_player->getPlayedSamples()) : 0;
}

int Sound::getGameAudioFlags() { return readLocked(m_gameAudioFlags); }

void Sound::setGameAudioFlags(int flags) { storeLocked(m_gameAudioFlags, flags); }

// No reference is added: the pointer stays owned by the Sound, and is null before a player exists.
AudioPlayer* Sound::getAudioPlayer() { return readLocked(m_player); }

void Sound::raiseLoadFailure()
{
    Threading::MutexScopedLock lock(m_mutex);
    raiseLoadFailureLocked();
}

// The caller must hold m_mutex. Data that is still loading is no failure: the result of
// checkLoaded() is ignored and only its exception counts.
void Sound::raiseLoadFailureLocked()
{
    // An existing player proves that the load succeeded.
    if (m_player) {
        return;
    }
    try {
        m_stream->checkLoaded();
    } catch (...) {
        // A request to play what can never play would leave a host waiting
        // for an end that never comes: it is refused, and the Sound stops.
        m_loadFailed = true;
        m_playingState = PlayingState::Stopped;
        throw;
    }
}

void Sound::raisePlayerFailureLocked()
{
    if (!m_playerFailed) {
        return;
    }
    m_playingState = PlayingState::Stopped;
    if (m_playerFailure) {
        m_playerFailure->raise();
    }
    // The copy found no memory; the failure must still not pass for success.
    NR_THROW(OutOfMemoryException);
}

void Sound::forgetUnreadableData(const Exception& failure) noexcept
{
    // A read of the data that failed: the file is not what was loaded.
    if (dynamic_cast<const IOException*>(&failure)) {
        m_stream->markDataUnreadable();
    }
}

void Sound::keepPlayerFailure() noexcept
{
    // A failure of the polling thread has no caller to go to: like a failed
    // load, it is kept, and the host's next play or pause gets it.
    m_playerFailed = true;
    m_playingState = PlayingState::Stopped;
    try {
        throw;
    } catch (Exception& e) {
        m_stream->nameSourceIn(e);
        forgetUnreadableData(e);
        try {
            m_playerFailure = e.copy();
        } catch (...) { }
    } catch (const std::bad_alloc&) {
        try {
            m_playerFailure = new (MemoryFlag::Engine) OutOfMemoryException();
        } catch (...) { }
    } catch (...) {
        try {
            m_playerFailure = new (MemoryFlag::Engine) Exception();
            m_playerFailure->appendMessage(NR_T("the sound's player failed with an unknown error."));
        } catch (...) { }
    }
    if (m_player) {
        try {
            m_player->stop();
        } catch (...) {
            // Stopping is all that is left to try; the first failure is the
            // one the host hears of.
        }
    }
}

void Sound::polling(float elapsedSeconds)
{
    Threading::MutexScopedLock lock(m_mutex);
    if (m_playerFailed) {
        // Nothing to drive any more.
    } else if (!m_player && !m_loadFailed) {
        bool loaded = false;
        try {
            loaded = m_stream->checkLoaded();
        } catch (const Exception&) {
            // The failure stays stored in the stream for the host's queries.
            m_loadFailed = true;
            m_playingState = PlayingState::Stopped;
        }
        if (loaded) {
            try {
                m_player = m_manager->createAudioPlayer(m_stream, m_playingMode, m_enable3D);
                createPlayerFromSettings();
            } catch (...) {
                keepPlayerFailure();
            }
        }
    } else if (m_player) {
        try {
            if (!m_player->polling()) {
                m_playingState = PlayingState::Stopped;
            }
        } catch (...) {
            keepPlayerFailure();
        }
    }
    if (m_fading) {
        stepFade(elapsedSeconds);
    }
}

bool Sound::needsPolling()
{
    Threading::MutexScopedLock lock(m_mutex);
    return (!m_player && !m_loadFailed && !m_playerFailed) || m_fading ||
        m_playingState == PlayingState::Playing;
}

std::int32_t Sound::release()
{
    // Taken before the count falls: once only the manager holds the Sound,
    // its polling thread may let it go at any moment.
    RefPtr<AudioManagerImpl> manager(m_manager, true);
    // The object may be gone once this returns, so only the local manager and count are used
    // below.
    const std::int32_t count = CoreObject::release();
    if (count == 1) {
        manager->requestPolling();
    }
    return count;
}

// Creates nothing itself: it brings the player already in m_player up to the recorded settings,
// then to the recorded state. The caller holds m_mutex.
void Sound::createPlayerFromSettings()
{
    m_player->setVolume(m_volume);
    m_player->setPitch(m_pitch);
    m_player->setLoopEnabled(m_loopEnabled);
    m_player->setLoopRange(m_loopBegin, m_loopLength);
    m_player->setPosition(m_emitterPosition);
    m_player->setVelocity(m_emitterVelocity);
    m_player->setEmitterMaxDistance(m_emitterMaxDistance);
    if (m_playingState == PlayingState::Playing) {
        m_player->play();
    } else if (m_playingState == PlayingState::Paused) {
        // Started first and then paused, because resume() only calls pause(false) and needs a
        // player that has been started.
        m_player->play();
        m_player->pause(true);
    }
}

void Sound::endFadeAtStop()
{
    if (!m_fading) {
        return;
    }
    // As the fade's own end would: the volume where the fade had it, or
    // given back by the reset forms.
    m_fading = false;
    giveVolumeBackAfterResetFade();
}

void Sound::giveVolumeBackAfterResetFade()
{
    // The reset forms give the volume back, so that a sound played or
    // resumed later is heard at the level it had when the fade began.
    if (m_fadeBehavior == SoundFadeBehavior::StopReset || m_fadeBehavior == SoundFadeBehavior::PauseReset) {
        applyVolume(m_fadeStartValue);
    }
}

void Sound::stepFade(float elapsedSeconds)
{
    m_fadeTime += elapsedSeconds;
    if (m_fadeTime >= m_fadeDuration) {
        m_fadeValue = m_fadeTargetValue;
    } else if (m_fadeTime <= 0.0 || m_fadeDuration <= 0.0) {
        m_fadeValue = m_fadeStartValue;
    } else {
        const float difference = m_fadeTargetValue - m_fadeStartValue;
        m_fadeValue = static_cast<float>(m_fadeStartValue + difference * (m_fadeTime / m_fadeDuration));
    }
    applyVolume(m_fadeValue);

    if (m_fadeTime < m_fadeDuration) {
        return;
    }
    m_fading = false;
    switch (m_fadeBehavior) {
    case SoundFadeBehavior::Stop:
    case SoundFadeBehavior::StopReset:
        if (m_player) {
            m_player->stop();
        }
        m_playingState = PlayingState::Stopped;
        break;
    case SoundFadeBehavior::Pause:
    case SoundFadeBehavior::PauseReset:
        if (m_player) {
            m_player->pause(true);
        }
        m_playingState = PlayingState::Paused;
        break;
    default:
        break;
    }
    giveVolumeBackAfterResetFade();
}

// The caller holds m_mutex; setVolume() and the fade both come through here, so getVolume()
// follows a fade as it moves.
void Sound::applyVolume(float volume)
{
    m_volume = volume;
    if (m_player) {
        m_player->setVolume(volume);
    }
}

// The cast is unchecked, so the object must really be a Sound.
std::uint32_t* Sound::flagWord(CoreObject* object) { return &static_cast<Sound*>(object)->m_propertyFlags; }

TypeInfo* Sound::getSoundTypeInfo()
{
    // Constructed on the first call and shared by every later one.
    static TypeInfo record(NR_T("Sound"), CoreObject::getCoreObjectTypeInfo(), &Sound::flagWord);
    return &record;
}

namespace {
// Built while the library loads, like the other type records, so that it
// never changes while the engine runs.
[[maybe_unused]] TypeInfo* const s_soundTypeAtLoad = Sound::getSoundTypeInfo();
} // namespace

TypeInfo* Sound::getTypeInfo() const { return getSoundTypeInfo(); }

void* Sound::getBindingTypeInfo() const { return s_bindingTypeInfo; }

void Sound::setBindingTypeInfo(void* info) { s_bindingTypeInfo = info; }

} // namespace Nerova
