// A playable sound: the settings of one playback, a requested state and a
// volume fade, and, once its data has loaded, the player that the polling
// thread makes for it and hands every stored value.
#pragma once

#include <Nerova/Audio/AudioTypes.h>
#include <Nerova/Base/Common.h>
#include <Nerova/CoreObject.h>
#include <Nerova/Math/Vector3.h>
#include <Nerova/Threading/Mutex.h>

#include <cstdint>

namespace Nerova {

class AudioManagerImpl;
class AudioPlayer;
class AudioStream;
class Exception;
class Stream;
class TypeInfo;

class Sound : public CoreObject {
public:
    /// Bit of the game-audio flags that marks a sound effect.
    static constexpr int SoundEffectFlag = 1;

    /// Only the audio manager, and game audio when it copies a Sound, make
    /// Sounds; both hold a reference to the manager and the stream.
    Sound(AudioManagerImpl* manager, AudioStream* stream);

    /// A Sound over the file at `path`, loaded on the I/O thread and shared
    /// through the manager's cache. A null manager means the current one.
    static Sound* create(const TChar* path, AudioManagerImpl* manager = nullptr);
    /// A Sound over a stream of the caller's, never cached; with async false
    /// it is loaded and has its player on return.
    static Sound* createFromStream(Stream* source, bool async);

    /// Makes the player at once; the stream must be loaded and no player made.
    void createAudioPlayerSync();

    void setVolume(float volume);
    float getVolume();
    void setPitch(float pitch);
    float getPitch();
    void setLoopEnabled(bool enabled);
    bool isLoopEnabled();
    void setLoopRange(std::uint32_t begin, std::uint32_t length);
    void getLoopRange(std::uint32_t* begin, std::uint32_t* length);
    /// Read when the player is made; no effect on an existing player.
    void set3DEnabled(bool enabled);
    bool is3DEnabled();
    /// Read when the player is made; no effect on an existing player.
    void setPlayingMode(SoundPlayingMode mode);
    SoundPlayingMode getPlayingMode();
    void setEmitterPosition(const Vector3& position);
    Vector3 getEmitterPosition();
    void setEmitterVelocity(const Vector3& velocity);
    Vector3 getEmitterVelocity();
    void setEmitterMaxDistance(float distance);
    float getEmitterMaxDistance();

    /// Plays from the beginning. A Sound whose data failed to load cannot
    /// play: play and pause raise the load's failure and it stays stopped.
    /// The same holds once its player failed on the polling thread (a file
    /// cut or unreadable while it streams, a player that cannot start):
    /// play and pause raise that failure, its message naming the file.
    void play();
    /// Also ends a running fade, as its end would: the reset forms give the
    /// volume back, the others leave it where the fade had it.
    void stop();
    void pause();
    /// Continues a paused Sound; does nothing in any other state.
    void resume();
    PlayingState getPlayingState();

    /// Moves the volume to `target` over `seconds`, then does what the
    /// behaviour says. A time of 0 or less sets the volume at once and
    /// completes at the next pass. A new fade replaces a running one.
    void fadeVolume(float target, double seconds, SoundFadeBehavior behavior);
    bool isFading();

    /// 0 until loaded; 768 for MIDI data. A failed load is raised from here.
    int getSamplingRate();
    /// 0 until loaded. A failed load is raised from here.
    std::int64_t getTotalSamples();
    std::int64_t getPlayedSamples();

    int getGameAudioFlags();
    void setGameAudioFlags(int flags);

    AudioManagerImpl* getManager() const { return m_manager; }
    AudioStream* getAudioStream() const { return m_stream; }
    /// The player, or null before it is made; for the engine's own use.
    AudioPlayer* getAudioPlayer();

    /// Raises the failure of the Sound's load when its data failed to load;
    /// does nothing while it loads or once it has loaded.
    void raiseLoadFailure();

    /// One step of the polling thread: makes the player once the data has
    /// loaded, notices the player's end and advances the fade.
    void polling(float elapsedSeconds);
    /// True while the polling thread has work here: the player is still to
    /// be made, the Sound plays, or a fade runs. A paused or stopped Sound
    /// waits for a call that wakes the thread.
    bool needsPolling();

    /// A release that leaves only the manager's reference wakes the polling
    /// thread, which lets the Sound go at its next pass.
    std::int32_t release() override;

    TypeInfo* getTypeInfo() const override;
    virtual void* getBindingTypeInfo() const;

    static TypeInfo* getSoundTypeInfo();
    static void setBindingTypeInfo(void* info);

protected:
    ~Sound() override;

private:
    /// The settings: each read and write under the mutex; a write forwarded
    /// to the player when there is one.
    template <typename Value>
    Value readLocked(const Value& field);
    template <typename Value>
    void storeLocked(Value& field, const Value& value);
    template <typename Value, typename Argument>
    void storeAndForward(Value& field, const Value& value, void (AudioPlayer::*forward)(Argument));

    /// raiseLoadFailure with the mutex held; the Sound is stopped first.
    void raiseLoadFailureLocked();
    /// Raises the kept failure of the player, if any; the Sound is stopped.
    void raisePlayerFailureLocked();
    /// In a handler: keeps a copy of the failure being handled, as the
    /// player's, and stops the player.
    void keepPlayerFailure() noexcept;
    /// After a read of the data failed, no new Sound is given this stream.
    void forgetUnreadableData(const Exception& failure) noexcept;
    void createPlayerFromSettings();
    /// A stop ends a running fade as its end would, minus the stop or pause.
    void endFadeAtStop();
    void giveVolumeBackAfterResetFade();
    void stepFade(float elapsedSeconds);
    void applyVolume(float volume);

    static std::uint32_t* flagWord(CoreObject* object);

    std::uint32_t m_propertyFlags = 0;
    AudioManagerImpl* m_manager;
    Threading::Mutex m_mutex;
    AudioStream* m_stream;
    AudioPlayer* m_player = nullptr;
    SoundPlayingMode m_playingMode = SoundPlayingMode::Auto;
    float m_volume = 1.0f;
    float m_pitch = 1.0f;
    bool m_loopEnabled = false;
    std::uint32_t m_loopBegin = 0;
    std::uint32_t m_loopLength = 0;
    bool m_enable3D = false;
    Vector3 m_emitterPosition;
    Vector3 m_emitterVelocity;
    float m_emitterMaxDistance = 100.0f;
    PlayingState m_playingState = PlayingState::Stopped;
    int m_gameAudioFlags = 0;
    float m_fadeStartValue = 0.0f;
    float m_fadeTargetValue = 0.0f;
    float m_fadeValue = 0.0f;
    double m_fadeTime = 0.0;
    double m_fadeDuration = 0.0;
    SoundFadeBehavior m_fadeBehavior = SoundFadeBehavior::Continue;
    bool m_fading = false;
    /// Set once a load failure has been seen, so that later passes do not
    /// raise and copy the stored failure again.
    bool m_loadFailed = false;
    /// Set once the player failed on the polling thread; the copy of the
    /// failure (null when even the copy found no memory).
    bool m_playerFailed = false;
    Exception* m_playerFailure = nullptr;
};

} // namespace Nerova
