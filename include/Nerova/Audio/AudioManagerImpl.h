// The hub of the audio engine: the output devices, the cache of decoded
// streams, game audio, every Sound it made, and the thread that polls them
// every 10 ms while anything plays, fades or loads (and otherwise sleeps
// until a request gives it work).
#pragma once

#include <Nerova/Audio/AudioManager.h>
#include <Nerova/Audio/AudioTypes.h>
#include <Nerova/Base/Array.h>
#include <Nerova/Base/Common.h>
#include <Nerova/Base/RefObject.h>
#include <Nerova/Threading/DelegateThread.h>
#include <Nerova/Threading/EventFlag.h>
#include <Nerova/Threading/Mutex.h>

#include <atomic>
#include <cstdint>

namespace Nerova {

class AudioPlayer;
class AudioStream;
class CacheLookupKey;
class CacheManager;
class DirectMusicAudioDevice;
class GameAudio;
class Sound;
class Stream;
class XAudio2AudioDevice;

/// The player type for a stream: MIDI data always gets the MIDI player; an
/// explicit request is kept; Auto streams decoded data larger than `limit`
/// bytes and plays the rest from memory.
SoundPlayingMode ChoosePlayerType(SoundPlayingMode requested, AudioStream* stream, std::uint32_t limit);

class AudioManagerImpl : public RefObject {
public:
    /// The largest decoded size, in bytes, that Auto plays from memory.
    static constexpr std::uint32_t DefaultOnMemoryLimit = 100000;
    /// From this many Sounds listed at its end on, finalize leaves their
    /// freeing to the teardown thread (unless their data holds many files).
    static constexpr int DefaultBackgroundEndFrom = 16384;

    /// Builds the devices, the cache and game audio, starts the polling
    /// thread and becomes the current manager. The caller holds the one
    /// reference and calls finalize before its last release.
    static AudioManagerImpl* create(const AudioManagerSettings& settings);

    /// A stream for the key: the cached one (loaded or still loading) when
    /// there is one, else a new stream over `source`, loading on the I/O
    /// thread when async is 1 and here otherwise. A cached stream whose load
    /// failed is not handed out: the new stream takes its place, except when
    /// a load here fails again. One reference for the caller.
    AudioStream* createAudioStream(Stream* source, const CacheLookupKey& key, int async);

    /// For a path whose last load failed: loads it again now, on this
    /// thread, so that the caller learns at once whether the cause is gone;
    /// a new failure is raised. Does nothing for a path loaded, loading or
    /// not cached.
    void retryFailedLoad(const TChar* path);

    /// A Sound over createAudioStream's stream, with its player made at once
    /// when async is 0. One reference for the caller; the manager keeps one.
    Sound* createSound(Stream* source, const CacheLookupKey& key, int async);

    /// A player of the chosen type on the device that plays it. One
    /// reference for the caller.
    AudioPlayer* createAudioPlayer(AudioStream* stream, SoundPlayingMode requested, bool enable3D);

    /// Hands a Sound to the polling thread (one reference added).
    void addSound(Sound* sound);

    /// Wakes a polling thread that rests because nothing played, faded or
    /// loaded: called by every request that gives it work.
    void requestPolling();

    /// Asked by the I/O thread when the load of `stream` comes up: gives the
    /// load up (AudioStream::abandonIfReferencedOnly) when, besides the
    /// queue, only Sounds that nobody but this manager holds hold the
    /// stream, so that a released Sound or a replaced BGM never opens its
    /// file. True when given up, and always once the manager has ended.
    bool abandonUnwantedLoad(AudioStream& stream);

    /// Ends the polling thread and closes the output, then releases game
    /// audio, the Sounds, the cache and the devices: with very many Sounds
    /// listed and few files open, on the teardown thread
    /// (Threading::TeardownThread), which holds the manager until it is done.
    void finalize();

    FileManager* getFileManager() const { return m_fileManager; }
    /// Null when PCM output could not start.
    XAudio2AudioDevice* getXAudio2Device() const { return m_xaudio2Device; }
    DirectMusicAudioDevice* getDirectMusicDevice() const { return m_directMusicDevice; }
    GameAudio* getGameAudio() const { return m_gameAudio; }
    CacheManager* getCache() const { return m_cache; }
    std::uint32_t getOnMemoryLimit() const { return m_onMemoryLimit; }

protected:
    ~AudioManagerImpl() override;

private:
    friend class AudioManagerTestHooks;

    explicit AudioManagerImpl(const AudioManagerSettings& settings, bool startPollingThread);

    void pollingThread();
    /// One pass after the sleep: new Sounds join and the Sounds only this
    /// manager holds are let go (nothing is made for a Sound nobody wants),
    /// every other Sound is polled with the elapsed time, then under the
    /// list lock the devices are updated, the Sounds let go meanwhile go
    /// too and game audio is polled. A pass under way when the end is asked
    /// for stops between two Sounds. True while a Sound or game audio needs
    /// the next pass.
    bool runPollingPass(float elapsedSeconds);
    /// Under the list lock: lets go of the Sounds of `sounds` that only this
    /// manager holds.
    static void releaseUnheldSounds(Array<Sound*>& sounds);
    /// Under the list lock: adds to `unheld` the Sounds of `sounds` over the
    /// stream that only this manager holds, until they account for all of
    /// its `references` but the queue's; false at the first one held
    /// elsewhere. `hint` is where to start, and is left after the last found.
    static bool countUnheldSounds(const Array<Sound*>& sounds, const AudioStream& stream,
        std::int32_t references, std::int32_t& unheld, int& hint);
    /// finalize's work; the freeing may go to the teardown thread only when
    /// the manager is not being destroyed.
    void end(bool mayFreeInBackground);
    void releaseAll();
    /// The teardown thread's share of finalize: releaseAll, then the hold
    /// on the manager that finalize took for it.
    void releaseAllAndLetGo();
    int countListedSounds();
    int countCachedStreams();
    static void setBackgroundEndFrom(int soundCount);

    FileManager* m_fileManager = nullptr;
    XAudio2AudioDevice* m_xaudio2Device = nullptr;
    DirectMusicAudioDevice* m_directMusicDevice = nullptr;
    GameAudio* m_gameAudio = nullptr;
    std::uint32_t m_onMemoryLimit = DefaultOnMemoryLimit;
    CacheManager* m_cache = nullptr;
    Array<Sound*> m_newSounds;
    Array<Sound*> m_managedSounds;
    Threading::Mutex m_listMutex;
    /// Where abandonUnwantedLoad looks first in each list (under the lock).
    int m_newScanHint = 0;
    int m_managedScanHint = 0;
    /// The length of the new Sounds' list at which addSound next lets go of
    /// those nobody holds any more (under the lock).
    int m_newSoundsPruneAt = 0;
    /// Makes the cache lookup, the creation of a missing stream and its
    /// registration one step, so that two threads asking for one path at
    /// once share one stream.
    Threading::Mutex m_streamCreationMutex;
    Threading::EventFlag m_endFlag;
    /// What the polling thread rests on while nothing needs a pass: set by
    /// requestPolling and by finalize, cleared before each pass looks.
    Threading::EventFlag m_pollingRequested;
    Threading::DelegateThread m_pollingThread;
    /// Set once the polling thread has ended: a request then wakes nobody
    /// (the Sounds let go in the teardown skip it), and no queued load is
    /// wanted any more.
    std::atomic<bool> m_pollingEnded{false};
    bool m_finalized = false;
};

} // namespace Nerova
