#include <Nerova/Cache/CacheManager.h>

#include <Nerova/Cache/CacheRegistration.h>
#include <Nerova/Cache/ICacheObject.h>
#include <Nerova/Cache/ReleasedObjectStore.h>

namespace Nerova {

CacheManager::CacheManager(int32_t maxReleasedCount, int64_t maxReleasedMemory) :
    m_store(new ReleasedObjectStore(this))
{
    try {
        m_store->initialize(maxReleasedCount, maxReleasedMemory);
    } catch (...) {
        delete m_store;
        throw;
    }
}

CacheManager::~CacheManager()
{
    Threading::MutexScopedLock lock(m_mutex);
    delete m_store;
    m_store = nullptr;
}

void CacheManager::registerObject(const CacheLookupKey& key, ICacheObject* object)
{
    if (!object || key.isNull()) {
        return;
    }
    Threading::MutexScopedLock lock(m_mutex);
    if (!m_store) {
        return;
    }
    CacheRegistration& registration = object->getCacheRegistration();
    CacheManager* previous = registration.getManager();
    if (previous && previous != this) {
        return;
    }
    if (previous) {
        // Registered again under another key: the old entry must not outlive it.
        auto old = m_inUse.find(registration.m_key);
        if (old != m_inUse.end() && old->second == object) {
            m_inUse.erase(old);
        }
    }
    // An object already in use under the key stays the one found.
    m_inUse.emplace(key, object);
    if (!previous) {
        registration.m_managerReference.reset(this, true);
        registration.m_manager.store(this, std::memory_order_release);
    }
    registration.m_key = key;
}

ICacheObject* CacheManager::findAndAddRef(const CacheLookupKey& key)
{
    if (key.isNull()) {
        return nullptr;
    }
    Threading::MutexScopedLock lock(m_mutex);
    if (!m_store) {
        return nullptr;
    }
    auto found = m_inUse.find(key);
    if (found != m_inUse.end()) {
        found->second->addRef();
        return found->second;
    }
    ICacheObject* object = m_store->takeByKey(key);
    if (object) {
        m_inUse.emplace(object->getCacheRegistration().getKey(), object);
        object->addRef();
    }
    return object;
}

void CacheManager::withdrawObject(ICacheObject* object)
{
    if (!object) {
        return;
    }
    Threading::MutexScopedLock lock(m_mutex);
    withdrawLocked(object);
}

bool CacheManager::withdrawIfReferencedOnly(ICacheObject* object, int32_t references)
{
    if (!object) {
        return false;
    }
    Threading::MutexScopedLock lock(m_mutex);
    // Lookups add their reference under this lock: the count cannot rise
    // between the test and the withdrawal.
    if (object->getCacheRegistration().getReferenceCount() != references) {
        return false;
    }
    withdrawLocked(object);
    return true;
}

void CacheManager::withdrawLocked(ICacheObject* object)
{
    CacheRegistration& registration = object->getCacheRegistration();
    if (registration.getManager() != this) {
        return;
    }
    auto entry = m_inUse.find(registration.m_key);
    if (entry != m_inUse.end() && entry->second == object) {
        m_inUse.erase(entry);
    }
    registration.m_withdrawn.store(true, std::memory_order_release);
}

void CacheManager::finalize()
{
    // The stored objects may hold the last references to the manager.
    RefPtr<CacheManager> keepManager(this, true);
    Threading::MutexScopedLock lock(m_mutex);
    // Cleared after it is unhooked: an evicted object whose destructor
    // releases another cached object sees a manager that no longer caches.
    ReleasedObjectStore* store = m_store;
    m_store = nullptr;
    delete store;
    // Nothing is found any more: the objects still in use are deleted when
    // their last holder lets go, without a search of the index for each.
    m_inUse.clear();
}

bool CacheManager::isCaching()
{
    Threading::MutexScopedLock lock(m_mutex);
    return m_store != nullptr;
}

bool CacheManager::keepReleased(ICacheObject* object)
{
    CacheRegistration& registration = object->getCacheRegistration();
    if (registration.m_inStore) {
        return true;
    }
    if (registration.isWithdrawn()) {
        return false;
    }
    // Only this object's own entry goes. A second object registered under a
    // key that another one is in use under could never be found, so it is
    // not kept either: the one in use stays what the key finds.
    auto entry = m_inUse.find(registration.m_key);
    if (entry != m_inUse.end()) {
        if (entry->second != object) {
            return false;
        }
        m_inUse.erase(entry);
    }
    return m_store && m_store->push(object);
}

void CacheManager::onObjectReleased(ICacheObject* object)
{
    if (!object) {
        return;
    }
    RefPtr<CacheManager> keepManager(this, true);
    bool kept = true;
    {
        Threading::MutexScopedLock lock(m_mutex);
        if (object->getCacheRegistration().getReferenceCount() == 0) {
            kept = keepReleased(object);
        }
    }
    if (!kept) {
        delete object;
    }
}

int CacheManager::getInUseCount()
{
    Threading::MutexScopedLock lock(m_mutex);
    return static_cast<int>(m_inUse.size());
}

int CacheManager::getStoredCount()
{
    Threading::MutexScopedLock lock(m_mutex);
    return m_store ? m_store->getCount() : 0;
}

uint64_t CacheManager::getStoredMemory()
{
    Threading::MutexScopedLock lock(m_mutex);
    return m_store ? m_store->getMemoryTotal() : 0;
}

} // namespace Nerova
