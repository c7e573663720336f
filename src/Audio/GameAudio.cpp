#include <Nerova/Audio/GameAudio.h>

#include <Nerova/Audio/AudioDecoder.h>
#include <Nerova/Audio/AudioManagerImpl.h>
#include <Nerova/Audio/AudioStream.h>
#include <Nerova/Audio/PcmAudioDecoder.h>
#include <Nerova/Audio/Sound.h>
#include <Nerova/Base/Exception.h>
#include <Nerova/Base/RefPtr.h>

namespace Nerova {

namespace {

// Before any channel changes: data that failed to load must not take the
// place of what plays now.
void checkSound(Sound* sound)
{
    if (!sound) {
        NR_THROW(ArgumentException);
    }
    sound->raiseLoadFailure();
}

// A Sound for a channel from a path. A path whose load is known to have
// failed is loaded again now: playing it again gives the load's error at
// once, unless its cause has gone.
Sound* createChannelSound(const TChar* path, AudioManagerImpl* manager)
{
    if (!path) {
        NR_THROW(ArgumentException);
    }
    manager->retryFailedLoad(path);
    return Sound::create(path, manager);
}

void releaseAndClear(Sound*& sound)
{
    if (sound) {
        Sound* held = sound;
        sound = nullptr;
        held->release();
    }
}

} // namespace

GameAudio::GameAudio(AudioManagerImpl* manager) : m_manager(manager) { }

GameAudio::~GameAudio()
{
    Threading::MutexScopedLock lock(m_mutex);
    // The polling thread has ended: nothing hands back any more, and a
    // failing stop must not keep the rest from being let go.
    auto stopQuietly = [](Sound* sound) {
        try {
            if (sound) {
                sound->stop();
            }
        } catch (...) { }
    };
    stopQuietly(m_bgm);
    releaseAndClear(m_bgm);
    stopQuietly(m_bgs);
    stopQuietly(m_me);
    releaseAndClear(m_me);
    m_meStarted = false;
    // One pass: each Sound is stopped and let go while it is at hand, which
    // with many thousands listed saves a second walk over memory long gone
    // from the caches.
    for (Sound* sound : m_releaseList) {
        if (sound->getGameAudioFlags() & Sound::SoundEffectFlag) {
            stopQuietly(sound);
        }
        sound->release();
    }
    m_releaseList.clear();
    releaseAndClear(m_bgs);
}

void GameAudio::playBGM(const TChar* path, float volume, float pitch, double fadeTime)
{
    RefPtr<Sound> sound(createChannelSound(path, m_manager));
    playBGMFromSound(sound.get(), volume, pitch, fadeTime);
}

void GameAudio::playBGMFromSound(Sound* sound, float volume, float pitch, double fadeTime)
{
    checkSound(sound);
    Threading::MutexScopedLock lock(m_mutex);
    RefPtr<Sound> previous(takeChannel(m_bgm, sound, pitch));
    m_bgmVolume = volume;
    if (isMEPending()) {
        // The BGM waits for the ME's end, which fades it in: from silence,
        // or a BGM that was never heard would start loud at the hand-back
        // and fall to the volume it was given.
        sound->setVolume(0.0f);
        sound->play();
        sound->pause();
    } else {
        startChannel(sound, volume, fadeTime);
    }
    retireChannel(previous.get(), fadeTime);
}

void GameAudio::playBGS(const TChar* path, float volume, float pitch, double fadeTime)
{
    RefPtr<Sound> sound(createChannelSound(path, m_manager));
    playBGSFromSound(sound.get(), volume, pitch, fadeTime);
}

void GameAudio::playBGSFromSound(Sound* sound, float volume, float pitch, double fadeTime)
{
    checkSound(sound);
    Threading::MutexScopedLock lock(m_mutex);
    RefPtr<Sound> previous(takeChannel(m_bgs, sound, pitch));
    m_bgsVolume = volume;
    startChannel(sound, volume, fadeTime);
    retireChannel(previous.get(), fadeTime);
}

Sound* GameAudio::takeChannel(Sound*& channel, Sound* sound, float pitch)
{
    // Replaying the channel's own Sound restarts it; taken as its own
    // predecessor it would fade the new playback out.
    Sound* previous = nullptr;
    if (channel != sound) {
        previous = channel;
        sound->addRef();
        channel = sound;
    }
    sound->setPitch(pitch);
    sound->setLoopEnabled(true);
    return previous;
}

void GameAudio::startChannel(Sound* sound, float volume, double fadeTime)
{
    if (fadeTime > 0.0) {
        sound->setVolume(0.0f);
        sound->play();
        sound->fadeVolume(volume, fadeTime, SoundFadeBehavior::Continue);
    } else {
        sound->setVolume(volume);
        sound->play();
    }
}

void GameAudio::retireChannel(Sound* previous, double fadeTime)
{
    if (!previous) {
        return;
    }
    // One that has no player yet, or whose player has played nothing yet,
    // was never heard: a fade out of it would keep it, and its load or its
    // decoded data, wanted for nothing. A host that replaces the BGM many
    // times a second with fades would otherwise load every one, or keep
    // every one made from memory (those have their players at once).
    if (fadeTime > 0.0 && previous->getAudioPlayer() != nullptr && previous->getPlayedSamples() > 0) {
        previous->setLoopEnabled(false);
        previous->fadeVolume(0.0f, fadeTime, SoundFadeBehavior::StopReset);
        addReleaseAtPlayEnd(previous);
    } else {
        previous->stop();
    }
}

void GameAudio::playME(const TChar* path, float volume, float pitch)
{
    RefPtr<Sound> sound(createChannelSound(path, m_manager));
    playMEFromSound(sound.get(), volume, pitch);
}

void GameAudio::playMEFromSound(Sound* sound, float volume, float pitch)
{
    checkSound(sound);
    Threading::MutexScopedLock lock(m_mutex);
    if (m_me) {
        if (m_me != sound) {
            m_me->stop();
        }
        dropME();
        if (m_bgm && m_bgm->getPlayingState() == PlayingState::Playing) {
            // It was fading out for the replaced ME; it fades out again below.
            handBackToBGM();
        }
    }

    sound->addRef();
    m_me = sound;
    sound->setVolume(volume);
    sound->setPitch(pitch);
    sound->setLoopEnabled(false);

    if (m_bgm && m_bgm->getPlayingState() == PlayingState::Playing) {
        // The ME starts at the pass that finds the BGM paused.
        if (m_meBgmFadeOutTime > 0.0f) {
            m_bgm->fadeVolume(0.0f, m_meBgmFadeOutTime, SoundFadeBehavior::Pause);
        } else {
            m_bgm->pause();
        }
    } else {
        sound->play();
        m_meStarted = true;
    }
}

void GameAudio::prepareSE(Sound* sound, float volume, float pitch)
{
    sound->setPlayingMode(SoundPlayingMode::OnMemory);
    sound->setVolume(volume);
    sound->setPitch(pitch);
    sound->setGameAudioFlags(Sound::SoundEffectFlag);
    sound->setLoopEnabled(false);
    sound->play();
}

void GameAudio::playSE(const TChar* path, float volume, float pitch)
{
    RefPtr<Sound> sound(createChannelSound(path, m_manager));
    prepareSE(sound.get(), volume, pitch);
    // Listed once playing: the release list lets go of whatever does not
    // play, and a pass in between would cut the effect off.
    addReleaseAtPlayEnd(sound.get());
}

void GameAudio::playSE3D(
    const TChar* path, const Vector3& position, float distance, float volume, float pitch)
{
    RefPtr<Sound> sound(createChannelSound(path, m_manager));
    sound.get()->set3DEnabled(true);
    sound.get()->setEmitterPosition(position);
    sound.get()->setEmitterMaxDistance(distance);
    prepareSE(sound.get(), volume, pitch);
    addReleaseAtPlayEnd(sound.get());
}

void GameAudio::playSEFromSound(Sound* sound, float volume, float pitch)
{
    checkSound(sound);
    // An effect plays from memory. One that cannot is refused here, where
    // the host hears of it, rather than when the polling thread makes its
    // player.
    if (AudioStream* stream = sound->getAudioStream(); stream->getASyncIOState() == ASyncIOState::Completed) {
        PcmAudioDecoder::checkOnMemorySize(*stream->getDecoder());
    }
    RefPtr<Sound> copy(new (MemoryFlag::Engine) Sound(m_manager, sound->getAudioStream()));
    const bool enable3D = sound->is3DEnabled();
    copy.get()->set3DEnabled(enable3D);
    if (enable3D) {
        // Placed and moving as the given Sound is: without its velocity the
        // copy of a moving source would play without its Doppler shift.
        copy.get()->setEmitterPosition(sound->getEmitterPosition());
        copy.get()->setEmitterVelocity(sound->getEmitterVelocity());
        copy.get()->setEmitterMaxDistance(sound->getEmitterMaxDistance());
    }
    prepareSE(copy.get(), volume, pitch);
    // Handed to the polling thread only once set up, so that its player is
    // never made from half the settings.
    m_manager->addSound(copy.get());
    addReleaseAtPlayEnd(copy.get());
}

void GameAudio::setBGMVolume(float volume, double fadeTime)
{
    Threading::MutexScopedLock lock(m_mutex);
    if (!m_bgm) {
        return;
    }
    m_bgmVolume = volume;
    // While an ME waits for the BGM to fade out and pause, a new fade would
    // replace that one and the ME would never start; the hand-back brings
    // the BGM to the stored volume.
    if (m_me && !m_meStarted) {
        return;
    }
    m_bgm->fadeVolume(volume, fadeTime, SoundFadeBehavior::Continue);
}

void GameAudio::setBGSVolume(float volume, double fadeTime)
{
    Threading::MutexScopedLock lock(m_mutex);
    if (!m_bgs) {
        return;
    }
    m_bgsVolume = volume;
    m_bgs->fadeVolume(volume, fadeTime, SoundFadeBehavior::Continue);
}

void GameAudio::stopBGM(double fadeTime)
{
    Threading::MutexScopedLock lock(m_mutex);
    if (!m_bgm) {
        return;
    }
    if (fadeTime > 0.0) {
        m_bgm->fadeVolume(0.0f, fadeTime, SoundFadeBehavior::StopReset);
    } else {
        m_bgm->stop();
        releaseAndClear(m_bgm);
    }
}

void GameAudio::stopBGS(double fadeTime)
{
    Threading::MutexScopedLock lock(m_mutex);
    if (!m_bgs) {
        return;
    }
    if (fadeTime > 0.0) {
        m_bgs->fadeVolume(0.0f, fadeTime, SoundFadeBehavior::StopReset);
    } else {
        m_bgs->stop();
    }
}

void GameAudio::stopME()
{
    Threading::MutexScopedLock lock(m_mutex);
    if (!m_me) {
        return;
    }
    m_me->stop();
    dropME();
    if (m_bgm) {
        const PlayingState state = m_bgm->getPlayingState();
        if (state == PlayingState::Playing || state == PlayingState::Paused) {
            handBackToBGM();
        }
    }
}

void GameAudio::stopSE()
{
    Threading::MutexScopedLock lock(m_mutex);
    for (Sound* sound : m_releaseList) {
        if (sound->getGameAudioFlags() & Sound::SoundEffectFlag) {
            sound->stop();
        }
    }
}

void GameAudio::addReleaseAtPlayEnd(Sound* sound)
{
    if (!sound) {
        return;
    }
    Threading::MutexScopedLock lock(m_mutex);
    m_releaseList.add(sound);
    sound->addRef();
}

void GameAudio::polling()
{
    Threading::MutexScopedLock lock(m_mutex);
    if (m_me) {
        const PlayingState meState = m_me->getPlayingState();
        const PlayingState bgmState = m_bgm ? m_bgm->getPlayingState() : PlayingState::Stopped;
        if (!m_meStarted) {
            // A waiting ME starts once the BGM no longer plays: paused by its
            // fade-out, or stopped or replaced meanwhile.
            if (bgmState != PlayingState::Playing) {
                m_me->setLoopEnabled(false);
                m_me->play();
                m_meStarted = true;
            }
        } else if (meState != PlayingState::Playing) {
            dropME();
            if (bgmState == PlayingState::Paused) {
                handBackToBGM();
            }
        }
    }

    // Under the mutex nothing starts a listed Sound again between the test
    // and its release.
    m_releaseList.removeUnless([](Sound* sound) { return sound->getPlayingState() == PlayingState::Playing; },
        [](Sound* sound) { sound->release(); });
}

bool GameAudio::needsPolling()
{
    Threading::MutexScopedLock lock(m_mutex);
    return m_me != nullptr || !m_releaseList.isEmpty();
}

int GameAudio::getReleaseListCount()
{
    Threading::MutexScopedLock lock(m_mutex);
    return m_releaseList.getCount();
}

void GameAudio::handBackToBGM()
{
    m_bgm->fadeVolume(m_bgmVolume, m_bgmFadeInTime, SoundFadeBehavior::Continue);
    m_bgm->resume();
}

void GameAudio::dropME()
{
    releaseAndClear(m_me);
    m_meStarted = false;
}

bool GameAudio::isMEPending()
{
    if (!m_me) {
        return false;
    }
    return !m_meStarted || m_me->getPlayingState() == PlayingState::Playing;
}

} // namespace Nerova
