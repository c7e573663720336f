#include <Nerova/Cache/CacheRegistration.h>

#include <Nerova/Cache/CacheManager.h>
#include <Nerova/Cache/ICacheObject.h>

namespace Nerova {

CacheRegistration::CacheRegistration() noexcept = default;

CacheRegistration::~CacheRegistration() = default;

bool CacheRegistration::canBeFoundAgain() const
{
    CacheManager* manager = getManager();
    return manager != nullptr && !isWithdrawn() && manager->isCaching();
}

int32_t CacheRegistration::release(ICacheObject& owner)
{
    CacheManager* manager = getManager();
    if (!manager) {
        const int32_t count = m_referenceCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (count <= 0) {
            delete &owner;
        }
        return count;
    }
    // While other holders remain, the count falls without the lock: it
    // cannot reach 0 here, and only the lock lets anybody revive the object.
    int32_t count = m_referenceCount.load(std::memory_order_acquire);
    while (count > 1) {
        if (m_referenceCount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) {
            return count - 1;
        }
    }
    // The last reference goes under the manager's lock, so that a lookup on
    // another thread either revived the object before (and the count stays
    // above 0) or finds it in the store after; never half-way.
    RefPtr<CacheManager> keepManager(manager, true);
    bool kept = true;
    {
        Threading::MutexScopedLock lock(manager->getMutex());
        count = m_referenceCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (count == 0) {
            kept = manager->keepReleased(&owner);
        }
    }
    if (!kept) {
        delete &owner;
    }
    return count;
}

} // namespace Nerova
