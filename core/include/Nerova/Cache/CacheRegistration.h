// The part of a cacheable object that the cache works with: the manager it
// is registered with (one reference held), its key, the memory it reports,
// whether it sits in the released-object store, and its reference count.
//
// The count lives here, not in the object's RefObject part, because the last
// release of a registered object must hand the object to its manager
// without deleting it, and must do so under the manager's lock so that no
// other thread can revive the object half-way. See ICacheObject for how a
// class routes its counting through it.
#pragma once

#include <Nerova/Base/RefPtr.h>
#include <Nerova/Cache/CacheLookupKey.h>
#include <atomic>
#include <cstdint>

namespace Nerova {

class CacheManager;
class ICacheObject;

class CacheRegistration {
public:
    /// Not registered, a count of 1 (the creator's), memory size 0.
    CacheRegistration() noexcept;
    /// Releases the manager reference.
    ~CacheRegistration();

    CacheRegistration(const CacheRegistration&) = delete;
    CacheRegistration& operator=(const CacheRegistration&) = delete;

    /// Null until registered.
    CacheManager* getManager() const noexcept { return m_manager.load(std::memory_order_acquire); }
    const CacheLookupKey& getKey() const noexcept { return m_key; }

    /// The memory the object counts against the cache's limit. Set it before
    /// the object is first released; a negative size counts as 0.
    int32_t getMemorySize() const noexcept { return m_memorySize; }
    void setMemorySize(int32_t size) noexcept { m_memorySize = size; }

    bool isInStore() const noexcept { return m_inStore; }

    /// True while a lookup of the manager can still return the object:
    /// registered with a manager that has not been finalized, and not
    /// withdrawn.
    bool canBeFoundAgain() const;
    /// True once the manager has withdrawn the object (CacheManager::
    /// withdrawObject): it is never found or stored again.
    bool isWithdrawn() const noexcept { return m_withdrawn.load(std::memory_order_acquire); }

    /// The object's reference count and its interlocked changes.
    int32_t getReferenceCount() const noexcept { return m_referenceCount.load(std::memory_order_acquire); }
    int32_t addRef() noexcept { return m_referenceCount.fetch_add(1, std::memory_order_relaxed) + 1; }
    /// The release of a cacheable object: a plain release (deleting `owner`
    /// at 0) when it is not registered; otherwise its last reference hands
    /// it to the manager, which keeps it or deletes it. Returns the new
    /// count.
    int32_t release(ICacheObject& owner);

private:
    friend class CacheManager;
    friend class ReleasedObjectStore;

    // The manager is set once, under its lock, but holders on other threads
    // may release the object while it is being registered (a stream whose
    // load already runs on the I/O thread): they read it without the lock.
    // The reference keeps the manager alive; the atomic pointer is what the
    // unlocked readers see, published only once the reference is held.
    RefPtr<CacheManager> m_managerReference;
    std::atomic<CacheManager*> m_manager{nullptr};
    CacheLookupKey m_key;
    int32_t m_memorySize = 0;
    bool m_inStore = false;
    // Set under the manager's lock, read without it by canBeFoundAgain.
    std::atomic<bool> m_withdrawn{false};
    std::atomic<int32_t> m_referenceCount{1};
};

} // namespace Nerova
