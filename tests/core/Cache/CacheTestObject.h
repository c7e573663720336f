// A cacheable object for the cache tests: it records its deletion in a
// shared journal, and checks on every use that it is still alive.
#pragma once

#include <Nerova/Base/RefObject.h>
#include <Nerova/Cache/CacheManager.h>
#include <Nerova/Cache/CacheRegistration.h>
#include <Nerova/Cache/ICacheObject.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace CacheTest {

// Objects keep a reference to the journal, so it must outlive them. The mutex guards the vector
// when objects are deleted on several threads; the atomic count lets constructors add to it
// without the lock.
struct Journal {
    std::mutex mutex;
    std::vector<int> deleted;
    std::atomic<int> live{0};

    bool wasDeleted(int id)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (int d : deleted) {
            if (d == id) {
                return true;
            }
        }
        return false;
    }
};

class Object : public Nerova::RefObject, public Nerova::ICacheObject {
public:
    static constexpr uint32_t Alive = 0xA11CE;

    Object(Journal& journal, int id, int32_t memorySize = 0) : m_journal(journal), m_id(id)
    {
        m_registration.setMemorySize(memorySize);
        journal.live.fetch_add(1);
    }

    ~Object() override
    {
        // Cleared before anything else, so alive() is already false while the rest of the
        // destructor runs.
        m_magic = 0;
        {
            std::lock_guard<std::mutex> lock(m_journal.mutex);
            m_journal.deleted.push_back(m_id);
            m_journal.live.fetch_sub(1);
        }
        // The lock's scope has to end before this call. The release may delete another Object,
        // whose destructor locks the same mutex, and std::mutex cannot be locked twice by one
        // thread.
        if (m_onDelete) {
            m_onDelete->release();
        }
    }

    Nerova::CacheRegistration& getCacheRegistration() override { return m_registration; }
    int32_t getReferenceCount() const override { return m_registration.getReferenceCount(); }
    int32_t addRef() override { return m_registration.addRef(); }
    int32_t release() override { return m_registration.release(*this); }

    int id() const { return m_id; }
    bool alive() const { return m_magic == Alive; }
    /// An object whose destructor releases another cached object.
    void releaseOnDelete(Nerova::ICacheObject* other) { m_onDelete = other; }

private:
    Journal& m_journal;
    int m_id;
    // Being volatile keeps the compiler from dropping the destructor's write of 0 as a store
    // nobody reads.
    volatile uint32_t m_magic = Alive;
    Nerova::ICacheObject* m_onDelete = nullptr;
    Nerova::CacheRegistration m_registration;
};

// Valid only for pointers that really are an Object. Null stays null, so a failed lookup can be
// passed straight in.
inline Object* asObject(Nerova::ICacheObject* object) { return static_cast<Object*>(object); }

} // namespace CacheTest
