// The four game-audio channels: background music (BGM), background sound
// (BGS), a music effect (ME) that interrupts the BGM and hands back to it,
// and any number of sound effects (SE), plain or positioned in 3D.
#pragma once

#include <Nerova/Base/Array.h>
#include <Nerova/Base/Common.h>
#include <Nerova/Math/Vector3.h>
#include <Nerova/Threading/Mutex.h>

namespace Nerova {

class AudioManagerImpl;
class Sound;

class GameAudio {
public:
    static constexpr float DefaultMeBgmFadeOutTime = 0.5f;
    static constexpr float DefaultBgmFadeInTime = 1.0f;

    explicit GameAudio(AudioManagerImpl* manager);
    ~GameAudio();

    GameAudio(const GameAudio&) = delete;
    GameAudio& operator=(const GameAudio&) = delete;

    /// Plays a looping BGM, replacing the current one: with a fade time the
    /// two crossfade, without one the old BGM stops at once. While an ME is
    /// on, the new BGM waits paused for the ME's end.
    void playBGM(const TChar* path, float volume, float pitch, double fadeTime);
    void playBGMFromSound(Sound* sound, float volume, float pitch, double fadeTime);
    void playBGS(const TChar* path, float volume, float pitch, double fadeTime);
    void playBGSFromSound(Sound* sound, float volume, float pitch, double fadeTime);
    /// Plays an ME once. A playing BGM fades out and pauses first, and
    /// fades back in from where it paused when the ME ends.
    void playME(const TChar* path, float volume, float pitch);
    void playMEFromSound(Sound* sound, float volume, float pitch);
    void playSE(const TChar* path, float volume, float pitch);
    void playSE3D(const TChar* path, const Vector3& position, float distance, float volume, float pitch);
    /// Plays a new Sound over the given Sound's data; the given Sound is
    /// not played.
    void playSEFromSound(Sound* sound, float volume, float pitch);

    void setBGMVolume(float volume, double fadeTime);
    void setBGSVolume(float volume, double fadeTime);
    void stopBGM(double fadeTime);
    void stopBGS(double fadeTime);
    void stopME();
    void stopSE();

    /// Keeps the Sound (one reference) until it no longer plays.
    void addReleaseAtPlayEnd(Sound* sound);

    /// One step of the polling thread, under the manager's list lock.
    void polling();
    /// True while an ME is waiting or playing, or Sounds wait for the end
    /// of their play to be let go.
    bool needsPolling();

    Sound* getBGM() const { return m_bgm; }
    Sound* getBGS() const { return m_bgs; }
    Sound* getME() const { return m_me; }
    int getReleaseListCount();

private:
    /// Puts the Sound on a looping channel; answers the channel's previous
    /// Sound with the channel's reference, or null.
    Sound* takeChannel(Sound*& channel, Sound* sound, float pitch);
    /// Plays at the volume, or rises to it over the fade time.
    void startChannel(Sound* sound, float volume, double fadeTime);
    /// Stops a replaced channel Sound, or fades it out and lets it go at its end.
    void retireChannel(Sound* previous, double fadeTime);
    /// Fades the BGM back to its volume and lets it play on.
    void handBackToBGM();
    void dropME();
    bool isMEPending();
    void prepareSE(Sound* sound, float volume, float pitch);

    AudioManagerImpl* m_manager;
    Threading::Mutex m_mutex;
    Array<Sound*> m_releaseList;
    Sound* m_bgm = nullptr;
    Sound* m_bgs = nullptr;
    Sound* m_me = nullptr;
    float m_bgmVolume = 0.0f;
    float m_bgsVolume = 0.0f;
    float m_meBgmFadeOutTime = DefaultMeBgmFadeOutTime;
    float m_bgmFadeInTime = DefaultBgmFadeInTime;
    bool m_meStarted = false;
};

} // namespace Nerova
