// The decoded-audio source behind every Sound: one source byte stream, the
// format recognised from its bytes, and the decoder made for it. Sounds of
// the same path share one stream through the audio manager's cache; its
// load runs on the file manager's I/O thread or at once on the caller's.
#pragma once

#include <atomic>

#include <Nerova/Audio/AudioDecoder.h>
#include <Nerova/Audio/AudioTypes.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/Base/String.h>
#include <Nerova/Cache/CacheRegistration.h>
#include <Nerova/Cache/ICacheObject.h>
#include <Nerova/IO/ASyncIOObject.h>
#include <Nerova/IO/Stream.h>

#include <cstdint>

namespace Nerova {

class AudioManagerImpl;
class FileManager;

class AudioStream : public ASyncIOObject, public ICacheObject {
public:
    /// Keeps a reference to `source` and one to `manager` (a stream may
    /// still wait in the I/O queue when the manager has been let go); the
    /// manager may be null for a stream loaded at once.
    AudioStream(AudioManagerImpl* manager, Stream* source);
    /// Releases the decoder and the source.
    ~AudioStream() override;

    /// Loads through the manager's file manager: queued on its I/O thread
    /// when `async`, else now on this thread, a failure then reaching the
    /// caller.
    void startLoading(bool async);
    /// The same with an explicit file manager (needed only when `async`).
    void startLoading(bool async, FileManager* fileManager);

    /// The file the data comes from, named in the message of a failed load.
    /// Set before loading starts; streams over memory have none.
    void setSourceName(const String& name);
    /// Appends the file's name to the message of a failure of this data
    /// that reaches the host far from the call that named the file, unless
    /// the message names it already.
    void nameSourceIn(Exception& failure) const noexcept;

    /// Marks the data as no longer readable as it was loaded (its file was
    /// cut or went away while a sound streamed it): the cache hands the
    /// stream to no new sound, which loads the file again.
    void markDataUnreadable() noexcept { m_dataUnreadable.store(true, std::memory_order_relaxed); }
    bool isDataUnreadable() const noexcept { return m_dataUnreadable.load(std::memory_order_relaxed); }

    /// True once loaded. A load that failed on the I/O thread raises its
    /// failure again, with its own class, message and throw site, on every
    /// call; otherwise false.
    bool checkLoaded();

    /// Meaningful once checkLoaded is true (the decoder exists from the
    /// moment the load made it, also when the load then failed).
    AudioDecoder* getDecoder() const { return m_decoder.get(); }
    AudioFormatKind getFormat() const { return m_format; }
    Stream* getSourceStream() const { return m_source.get(); }
    AudioManagerImpl* getManager() const { return m_manager.get(); }

    // One count for both bases, kept by the cache registration: the last
    // release of a registered stream hands it to its cache instead of
    // deleting it. Streams report no memory size to the cache.
    CacheRegistration& getCacheRegistration() override { return m_registration; }
    std::int32_t getReferenceCount() const override { return m_registration.getReferenceCount(); }
    std::int32_t addRef() override { return m_registration.addRef(); }
    std::int32_t release() override { return m_registration.release(*this); }

    /// Unwanted when, besides the queue, only Sounds that nobody but the
    /// manager holds any more hold it (AudioManagerImpl::abandonUnwantedLoad).
    /// Its cache then no longer hands it out: the next Sound of its path
    /// starts a load of its own.
    bool abandonIfUnwanted() override;

    /// Gives the stream up when exactly `references` references to it are
    /// held, decided so that no cache lookup can revive it meanwhile: a
    /// cached stream is withdrawn from its cache. True when given up.
    bool abandonIfReferencedOnly(std::int32_t references);

protected:
    /// Loads the source; a failure's message names the source's file.
    void onASyncIOProc() override;

private:
    static AudioDecoder* createDecoder(AudioFormatKind kind);
    /// Detects the format, makes its decoder and attaches the source.
    void loadSource();

    CacheRegistration m_registration;
    RefPtr<AudioManagerImpl> m_manager;
    RefPtr<Stream> m_source;
    AudioFormatKind m_format = AudioFormatKind::Unrecognized;
    RefPtr<AudioDecoder> m_decoder;
    String m_sourceName;
    std::atomic<bool> m_dataUnreadable{false};
};

} // namespace Nerova
