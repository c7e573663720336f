#include <Nerova/Audio/AudioManagerImpl.h>

#include <Nerova/Audio/AudioDecoder.h>
#include <Nerova/Audio/AudioPlayer.h>
#include <Nerova/Audio/AudioStream.h>
#include <Nerova/Audio/DirectMusic/DirectMusicAudioDevice.h>
#include <Nerova/Audio/GameAudio.h>
#include <Nerova/Audio/PcmAudioDecoder.h>
#include <Nerova/Audio/Sound.h>
#include <Nerova/Audio/XAudio2/XAudio2AudioDevice.h>
#include <Nerova/Base/Exception.h>
#include <Nerova/Base/Memory.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/Cache/CacheLookupKey.h>
#include <Nerova/Cache/CacheManager.h>
#include <Nerova/IO/FileManager.h>
#include <Nerova/IO/PathName.h>
#include <Nerova/IO/Stream.h>
#include <Nerova/Threading/TeardownThread.h>

#include <NerovaSys/Base/Tick.h>
#include <NerovaSys/Window/ComApartmentScope.h>

#include <algorithm>
#include <atomic>

namespace Nerova {

namespace {

std::atomic<AudioManagerImpl*> s_currentManager{nullptr};

constexpr std::uint32_t PollingPeriodMilliseconds = 10;

// From this many Sounds listed at the end on, the freeing of what they hold
// runs on the teardown thread. Below it the freeing takes a few
// milliseconds at most, and the host gets its memory and descriptors back
// before finalize returns.
std::atomic<int> s_backgroundEndFrom{AudioManagerImpl::DefaultBackgroundEndFrom};

// ... unless the Sounds' data holds more files open than this: the host gets
// its descriptors back before finalize returns (freeing Sounds whose data
// comes from many files costs no more than the files it closes).
constexpr int MostFilesLeftToTheTeardown = 64;

// New Sounds added between two lettings-go of those nobody holds any more, at
// the least; more when many are held, so that each Sound costs a bounded
// share of the walks.
constexpr int NewSoundsBetweenPrunes = 64;

// One step of a polling pass: whatever it raises ends that step only, so
// that one broken Sound or device never stops the others or the thread.
template <typename Step>
void guarded(Step&& step) noexcept
{
    try {
        step();
    } catch (...) { }
}

} // namespace

AudioManagerImpl* GetCurrentAudioManager() noexcept { return s_currentManager.load(); }

SoundPlayingMode ChoosePlayerType(SoundPlayingMode requested, AudioStream* stream, std::uint32_t limit)
{
    AudioDecoder* decoder = stream->getDecoder();
    if (decoder->getFormatKind() == AudioFormatKind::Midi) {
        return SoundPlayingMode::Midi;
    }
    if (requested != SoundPlayingMode::Auto) {
        return requested;
    }
    // A sound that may not decode into memory streams whatever the limit is.
    const std::uint32_t size = decoder->getOnMemoryPcmBufferSize();
    return size > limit || !PcmAudioDecoder::fitsInMemory(*decoder) ? SoundPlayingMode::Streaming
                                                                    : SoundPlayingMode::OnMemory;
}

AudioManagerImpl* AudioManagerImpl::create(const AudioManagerSettings& settings)
{
    return new (MemoryFlag::Engine) AudioManagerImpl(settings, true);
}

AudioManagerImpl::AudioManagerImpl(const AudioManagerSettings& settings, bool startPollingThread) :
    m_fileManager(settings.fileManager)
{
    // The manager before may still be freeing its Sounds, devices and the
    // MIDI synthesizer's single instance: none of that overlaps a new one.
    Threading::TeardownThread::wait();
    try {
        auto* device = new (MemoryFlag::Engine) XAudio2AudioDevice();
        if (device->initialize()) {
            m_xaudio2Device = device;
        } else {
            device->release();
        }
        // The MIDI device is kept whatever the mode; without a mode it has
        // no synthesizer and refuses MIDI players. Its synthesizer mixes into
        // the PCM output when there is one.
        m_directMusicDevice = new (MemoryFlag::Engine) DirectMusicAudioDevice();
        m_directMusicDevice->initialize(settings.directMusicMode, settings.window, settings.reverbLevel,
            m_xaudio2Device ? m_xaudio2Device->getVoiceEngine() : nullptr);
        m_cache = new (MemoryFlag::Engine) CacheManager(settings.cacheCount, settings.cacheMemorySize);
        m_gameAudio = new (MemoryFlag::Engine) GameAudio(this);
        if (startPollingThread) {
            m_pollingThread.start(Delegate<void()>(this, &AudioManagerImpl::pollingThread));
        }
    } catch (...) {
        releaseAll();
        throw;
    }
    s_currentManager.store(this);
}

AudioManagerImpl::~AudioManagerImpl()
{
    // The manager is released after finalize; this only guards a creator
    // that forgot, so that no thread outlives the object it runs on.
    if (!m_finalized) {
        // Freed here, not by a thread that would outlive the object.
        end(false);
    }
}

AudioStream* AudioManagerImpl::createAudioStream(Stream* source, const CacheLookupKey& key, int async)
{
    auto startNew = [&]() {
        auto* stream = new (MemoryFlag::Engine) AudioStream(this, source);
        try {
            if (key.getKind() == CacheLookupKey::Kind::Path) {
                stream->setSourceName(key.getPath().getFullPath());
            }
            stream->startLoading(async == 1);
        } catch (...) {
            stream->release();
            throw;
        }
        return stream;
    };
    if (key.isNull()) {
        return startNew();
    }
    // Lookup, creation and registration as one step: two threads asking for
    // one path at once must not both create and register a stream.
    Threading::MutexScopedLock lock(m_streamCreationMutex);
    RefPtr<AudioStream> failed;
    if (ICacheObject* cached = m_cache->findAndAddRef(key)) {
        auto* found = static_cast<AudioStream*>(cached);
        if (found->getASyncIOState() != ASyncIOState::Failed && !found->isDataUnreadable()) {
            return found;
        }
        // A failed load is never handed out again: what failed it (no
        // descriptor left, say) may be gone. Nor is data whose file gave out
        // while it streamed: the file may hold other data by now. The Sounds
        // that have it keep its failure; this one tries again.
        failed.reset(found);
    }
    // A load made here that fails again leaves the failed one to be found,
    // so that the path stays known to fail.
    AudioStream* stream = startNew();
    try {
        if (failed) {
            m_cache->withdrawObject(failed.get());
        }
        m_cache->registerObject(key, stream);
    } catch (...) {
        stream->release();
        throw;
    }
    return stream;
}

void AudioManagerImpl::retryFailedLoad(const TChar* path)
{
    const CacheLookupKey key{PathName(path)};
    {
        Threading::MutexScopedLock lock(m_streamCreationMutex);
        RefPtr<ICacheObject> cached(m_cache->findAndAddRef(key));
        if (!cached || static_cast<AudioStream*>(cached.get())->getASyncIOState() != ASyncIOState::Failed) {
            return;
        }
    }
    RefPtr<Stream> source(m_fileManager->createFileStream(path, true));
    RefPtr<AudioStream> retried(createAudioStream(source.get(), key, 0));
}

Sound* AudioManagerImpl::createSound(Stream* source, const CacheLookupKey& key, int async)
{
    AudioStream* stream = createAudioStream(source, key, async);
    Sound* sound = nullptr;
    try {
        sound = new (MemoryFlag::Engine) Sound(this, stream);
    } catch (...) {
        stream->release();
        throw;
    }
    stream->release();
    try {
        if (async == 0) {
            sound->createAudioPlayerSync();
        }
        addSound(sound);
    } catch (...) {
        sound->release();
        throw;
    }
    return sound;
}

AudioPlayer* AudioManagerImpl::createAudioPlayer(
    AudioStream* stream, SoundPlayingMode requested, bool enable3D)
{
    const SoundPlayingMode type = ChoosePlayerType(requested, stream, m_onMemoryLimit);
    if (type == SoundPlayingMode::Midi) {
        return m_directMusicDevice->createAudioPlayer(stream, enable3D, type);
    }
    if (!m_xaudio2Device) {
        NR_THROW(InvalidOperationException, "PCM output is not available.");
    }
    return m_xaudio2Device->createAudioPlayer(stream, enable3D, type);
}

void AudioManagerImpl::addSound(Sound* sound)
{
    Threading::MutexScopedLock lock(m_listMutex);
    m_newSounds.add(sound);
    sound->addRef();
    if (m_newSounds.getCount() >= m_newSoundsPruneAt) {
        // A host that makes and drops Sounds (or replaces its BGM) faster
        // than the passes come would otherwise keep the file of each one
        // whose load has run open until the next pass: hundreds of
        // descriptors that nobody holds. None of these Sounds has been
        // polled, so they go here as they would at the pass.
        guarded([&] { releaseUnheldSounds(m_newSounds); });
        m_newSoundsPruneAt =
            m_newSounds.getCount() + std::max(NewSoundsBetweenPrunes, m_newSounds.getCount());
    }
    requestPolling();
}

void AudioManagerImpl::requestPolling()
{
    if (m_pollingEnded.load(std::memory_order_relaxed)) {
        return;
    }
    m_pollingRequested.set();
}

bool AudioManagerImpl::abandonUnwantedLoad(AudioStream& stream)
{
    // Once the manager has ended nothing will play what a load would read,
    // even while the teardown thread has yet to let go of the Sounds.
    if (m_pollingEnded.load(std::memory_order_acquire)) {
        return true;
    }
    // Under the list lock: a Sound that only this manager holds stays so
    // (nobody else can reach it) until the polling thread lets it go, which
    // it does under this lock.
    Threading::MutexScopedLock lock(m_listMutex);
    const std::int32_t references = stream.getReferenceCount();
    std::int32_t unheld = 0;
    if (!countUnheldSounds(m_newSounds, stream, references, unheld, m_newScanHint) ||
        !countUnheldSounds(m_managedSounds, stream, references, unheld, m_managedScanHint)) {
        return false;
    }
    return stream.abandonIfReferencedOnly(1 + unheld);
}

bool AudioManagerImpl::countUnheldSounds(const Array<Sound*>& sounds, const AudioStream& stream,
    std::int32_t references, std::int32_t& unheld, int& hint)
{
    // Loads come up in the order their Sounds were listed: the next one's
    // Sound is most often just after the last one found.
    const int count = sounds.getCount();
    const int start = hint < count ? hint : 0;
    for (int k = 0; k < count && 1 + unheld < references; ++k) {
        const int i = (start + k) % count;
        const Sound* sound = sounds.getAt(i);
        if (sound->getAudioStream() != &stream) {
            continue;
        }
        hint = i + 1;
        if (sound->getReferenceCount() > 1) {
            return false;
        }
        ++unheld;
    }
    return true;
}

void AudioManagerImpl::finalize() { end(true); }

void AudioManagerImpl::end(bool mayFreeInBackground)
{
    if (m_finalized) {
        return;
    }
    m_finalized = true;
    m_endFlag.set();
    m_pollingRequested.set();
    if (m_pollingThread.isRunning()) {
        m_pollingThread.wait();
    }
    // From here on no queued load is wanted (see abandonUnwantedLoad).
    m_pollingEnded.store(true, std::memory_order_release);
    // The mix ends before the Sounds go: none of them then renders a glide
    // out that nobody would hear, and each voice is freed as its player lets
    // go of it, without waiting for the mixer, however many there are. The
    // device is closed here, on the host's thread, whatever happens after.
    if (m_xaudio2Device) {
        guarded([&] { m_xaudio2Device->stopOutput(); });
    }
    AudioManagerImpl* self = this;
    s_currentManager.compare_exchange_strong(self, nullptr);
    // Nothing can be heard or played any more. What is left is freeing, at
    // a few hundred nanoseconds a Sound mostly spent in the allocator and
    // the kernel: with hundreds of thousands of effects a host played faster
    // than they could be mixed, a good part of a second that the host would
    // wait for at terminate. Those many are freed on the teardown thread,
    // which holds the manager until it is done; the next manager, and the
    // end of the process, wait for it. Not when they hold many files open.
    if (mayFreeInBackground && countListedSounds() >= s_backgroundEndFrom.load(std::memory_order_relaxed) &&
        countCachedStreams() <= MostFilesLeftToTheTeardown) {
        addRef();
        if (Threading::TeardownThread::start(Delegate<void()>(this, &AudioManagerImpl::releaseAllAndLetGo))) {
            return;
        }
        // No thread to be had: freed here after all.
        RefObject::release();
    }
    releaseAll();
}

int AudioManagerImpl::countListedSounds()
{
    // Every Sound this manager made is listed here; game audio lists some
    // of them again.
    Threading::MutexScopedLock lock(m_listMutex);
    return m_newSounds.getCount() + m_managedSounds.getCount();
}

int AudioManagerImpl::countCachedStreams()
{
    // Each stream of a path holds its file while it lives, in use or stored.
    return m_cache ? m_cache->getInUseCount() + m_cache->getStoredCount() : 0;
}

void AudioManagerImpl::releaseAllAndLetGo()
{
    try {
        releaseAll();
    } catch (...) {
        // Nobody is left to hear of it; the hold goes all the same.
    }
    RefObject::release();
}

void AudioManagerImpl::setBackgroundEndFrom(int soundCount)
{
    s_backgroundEndFrom.store(soundCount, std::memory_order_relaxed);
}

void AudioManagerImpl::releaseAll()
{
    // The lists are taken whole under their lock: the I/O thread, still at
    // work on the queue, reads them when a load comes up, and must not find
    // a Sound freed here. It then finds nobody waiting for any load.
    Array<Sound*> newSounds;
    Array<Sound*> managedSounds;
    {
        Threading::MutexScopedLock lock(m_listMutex);
        newSounds = std::move(m_newSounds);
        managedSounds = std::move(m_managedSounds);
    }
    // Nothing will look a stream up again: the cache lets go of those it
    // stored, and each stream still in use is freed with its last Sound
    // rather than moved into the store (and out of it again) on the way.
    if (m_cache) {
        m_cache->finalize();
    }
    // The lists let go first and game audio after them, so that each effect
    // it still holds is stopped and freed in one visit: the other way round,
    // a host that played many thousands would pay for a second walk over
    // all of them, long gone from the caches.
    for (Sound* sound : newSounds) {
        sound->release();
    }
    for (Sound* sound : managedSounds) {
        sound->release();
    }
    delete m_gameAudio;
    m_gameAudio = nullptr;
    if (m_cache) {
        m_cache->release();
        m_cache = nullptr;
    }
    if (m_directMusicDevice) {
        m_directMusicDevice->release();
        m_directMusicDevice = nullptr;
    }
    if (m_xaudio2Device) {
        m_xaudio2Device->release();
        m_xaudio2Device = nullptr;
    }
}

void AudioManagerImpl::pollingThread()
{
    Sys::ComApartmentScope apartment;
    std::uint64_t previous = Sys::tickCount64();
    bool busy = true;
    while (m_endFlag.isClear()) {
        if (!busy) {
            // Nothing plays, fades or loads: rest until a request. No Sound
            // lived through the rest, so the next pass counts from its end.
            m_pollingRequested.wait();
            previous = Sys::tickCount64();
            busy = true;
            continue;
        }
        Threading::Thread::sleep(PollingPeriodMilliseconds);
        // Cleared before the pass looks at anything: a request made while
        // the pass runs leaves the flag set, and the rest ends at once.
        m_pollingRequested.clear();
        const std::uint64_t now = Sys::tickCount64();
        // Measured, not assumed: a slow pass hands the Sounds its real length.
        const float elapsed = static_cast<float>(static_cast<double>(now - previous) / 1000.0);
        previous = now;
        busy = runPollingPass(elapsed);
    }
}

void AudioManagerImpl::releaseUnheldSounds(Array<Sound*>& sounds)
{
    // A Sound only this manager holds stays so: none comes back to life
    // between the test and its release.
    sounds.removeUnless(
        [](Sound* sound) { return sound->getReferenceCount() > 1; }, [](Sound* sound) { sound->release(); });
}

bool AudioManagerImpl::runPollingPass(float elapsedSeconds)
{
    bool busy = false;
    guarded([&] {
        Threading::MutexScopedLock lock(m_listMutex);
        // All or nothing: when memory runs out part-way, both lists stay as
        // they were and the next pass tries again, so no Sound is ever listed
        // (and released) twice.
        Array<Sound*> managed = m_managedSounds;
        for (Sound* sound : m_newSounds) {
            managed.add(sound);
        }
        m_managedSounds = managed;
        m_newSounds.clear();
        m_newSoundsPruneAt = 0;
    });
    // Before any is polled: a Sound released or replaced since the last pass
    // gets no player, decodes nothing and lets its stream go. A host that
    // makes and drops thousands between two passes costs nothing here.
    guarded([&] {
        Threading::MutexScopedLock lock(m_listMutex);
        releaseUnheldSounds(m_managedSounds);
    });
    // The listener as the host last set it, before the Sounds place
    // themselves for it: a sound started in this pass is heard from where
    // the listener now is, not from where it was a pass ago.
    if (m_xaudio2Device) {
        guarded([&] {
            Threading::MutexScopedLock lock(m_listMutex);
            m_xaudio2Device->update();
        });
    }

    // Each Sound takes its own lock; none of the manager's is held, so a
    // long player creation never blocks the host's new Sounds.
    const Array<Sound*>& managed = m_managedSounds;
    for (int i = 0; i < managed.getCount(); ++i) {
        if (m_endFlag.isSet()) {
            // The end waits for this pass: what is left is let go unpolled.
            return false;
        }
        Sound* sound = managed[i];
        guarded([&] { sound->polling(elapsedSeconds); });
        guarded([&] { busy = busy || sound->needsPolling(); });
    }

    Threading::MutexScopedLock lock(m_listMutex);
    if (m_directMusicDevice) {
        guarded([&] { m_directMusicDevice->update(); });
    }
    guarded([&] { releaseUnheldSounds(m_managedSounds); });
    if (m_gameAudio) {
        guarded([&] {
            m_gameAudio->polling();
            busy = busy || m_gameAudio->needsPolling();
        });
    }
    return busy;
}

} // namespace Nerova
