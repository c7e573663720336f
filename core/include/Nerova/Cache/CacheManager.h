// Keeps reference-counted objects findable by a key while anybody holds
// them, and keeps a bounded number of them after their last holder let go,
// so that asking for the same key again revives the object instead of
// building it anew.
//
//   CacheManager* cache = new CacheManager(32, 0);
//   ICacheObject* object = cache->findAndAddRef(key);
//   if (!object) { object = build(); cache->registerObject(key, object); }
//   ...
//   cache->finalize();   // before the creator's release: stored objects
//   cache->release();    // hold the manager, so without it nothing is freed
//
// One re-entrant mutex guards the in-use map and the store; any thread may
// release a cached object.
#pragma once

#include <Nerova/Base/NonCopyable.h>
#include <Nerova/Base/RefObject.h>
#include <Nerova/Cache/CacheLookupKey.h>
#include <Nerova/Threading/Mutex.h>

#include <cstdint>
#include <map>

namespace Nerova {

class ICacheObject;
class ReleasedObjectStore;

class CacheManager : public RefObject {
public:
    /// At most `maxReleasedCount` released objects are kept (0 or less:
    /// none), within `maxReleasedMemory` bytes of reported memory (0 or
    /// less: no memory limit).
    CacheManager(int32_t maxReleasedCount, int64_t maxReleasedMemory);
    /// Deletes the stored objects; objects still in use keep a reference on
    /// the manager, so it is destroyed only after them.
    ~CacheManager() override;

    /// Makes the object findable under `key` and routes its last release to
    /// this manager. When another object is in use under the key, that one
    /// stays the one found. Does nothing after finalize or for a null key.
    void registerObject(const CacheLookupKey& key, ICacheObject* object);
    /// The object in use or stored under the key, with a reference added;
    /// null when there is none (always for a null key or after finalize).
    ICacheObject* findAndAddRef(const CacheLookupKey& key);
    /// Makes an object that is in use unfindable: its key finds nothing from
    /// now on (or the next object registered under it), and its last release
    /// deletes it instead of storing it. For an object whose data turned out
    /// unusable, so that the next lookup builds it anew.
    void withdrawObject(ICacheObject* object);
    /// Withdraws the object when exactly `references` references to it are
    /// held, decided under the lock, so that no lookup can revive it
    /// meanwhile. True when it is withdrawn now (or was before, or the
    /// manager no longer caches and the count matches).
    bool withdrawIfReferencedOnly(ICacheObject* object, int32_t references);
    /// Deletes every stored object and stops caching: from now on nothing is
    /// registered or found, and released objects are deleted at once.
    void finalize();
    /// False once finalized: lookups find nothing any more.
    bool isCaching();

    /// Hands a registered object whose count has reached 0 to the manager:
    /// it is stored, or deleted when the store refuses it. An object revived
    /// in the meantime (its count above 0 again) or stored already is left
    /// alone. CacheRegistration::release does this itself under the lock.
    void onObjectReleased(ICacheObject* object);

    /// Diagnostics and tests: objects in use, objects stored, memory stored.
    int getInUseCount();
    int getStoredCount();
    uint64_t getStoredMemory();

private:
    friend class CacheRegistration;

    Threading::Mutex& getMutex() noexcept { return m_mutex; }
    /// Under the lock: takes a released object off the in-use map and offers
    /// it to the store; false when the caller must delete it.
    bool keepReleased(ICacheObject* object);
    /// Under the lock: the object's entry goes and it is marked withdrawn.
    void withdrawLocked(ICacheObject* object);

    ReleasedObjectStore* m_store;
    std::map<CacheLookupKey, ICacheObject*> m_inUse;
    Threading::Mutex m_mutex;
};

} // namespace Nerova
