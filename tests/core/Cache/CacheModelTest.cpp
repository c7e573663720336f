// The cache against a plain reference model of a least-recently-released
// store, on random sequences of lookups and releases.
#include <Nerova/Cache/CacheLookupKey.h>
#include <Nerova/Cache/CacheManager.h>

#include "CacheTestObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <map>
#include <random>
#include <vector>

using namespace Nerova;
using CacheTest::asObject;
using CacheTest::Journal;
using CacheTest::Object;

namespace {

// What the cache should hold: objects in use with their counts, and the
// released ones newest first, with the deletions that follow.
class ReferenceModel {
public:
    // A capacity of zero or less becomes 0, which stores nothing. A limit of zero or less becomes
    // the largest 64-bit value, which no total can exceed.
    ReferenceModel(int32_t capacity, int64_t limit) :
        m_capacity(capacity > 0 ? capacity : 0),
        m_limit(limit > 0 ? static_cast<uint64_t>(limit) : ~uint64_t{0})
    { }

    // The count is the number of references callers hold. It is 0 while the entry is stored, and
    // find sets it to 1 on revival.
    struct Entry {
        int id;
        uint64_t size;
        int count;
    };

    /// The id found for the key, or -1.
    int find(int key)
    {
        auto used = m_inUse.find(key);
        if (used != m_inUse.end()) {
            ++used->second.count;
            return used->second.id;
        }
        for (auto it = m_stored.begin(); it != m_stored.end(); ++it) {
            if (it->first == key) {
                // Copied first, since erasing the list node destroys the entry.
                Entry entry = it->second;
                m_stored.erase(it);
                entry.count = 1;
                m_inUse[key] = entry;
                return entry.id;
            }
        }
        return -1;
    }

    // Replaces whatever is in use under the key, so callers add only after find has returned -1.
    void add(int key, int id, uint64_t size) { m_inUse[key] = {id, size, 1}; }

    // The key must be in use; at() throws otherwise. Only the release that brings the count to 0
    // moves the entry on to the store or to the deletions.
    void release(int key)
    {
        Entry& entry = m_inUse.at(key);
        if (--entry.count > 0) {
            return;
        }
        // A copy, because the reference above dies with the map element erased next.
        const Entry released = entry;
        m_inUse.erase(key);
        // An entry too large by itself must be turned away before it is stored. With a limit of
        // 100 and 50 already stored, a 120 placed at the front would make the loop below drop the
        // 50 first and then the 120 too.
        if (m_capacity == 0 || released.size > m_limit) {
            m_deleted.push_back(released.id);
            return;
        }
        m_stored.emplace_front(key, released);
        // Entries leave from the back, the oldest end. The new one at the front fits by itself and
        // the capacity is at least 1 here, so the loop ends before reaching it.
        while (static_cast<int>(m_stored.size()) > m_capacity || total() > m_limit) {
            m_deleted.push_back(m_stored.back().second.id);
            m_stored.pop_back();
        }
    }

    uint64_t total() const
    {
        uint64_t sum = 0;
        for (const auto& [key, entry] : m_stored) {
            sum += entry.size;
        }
        return sum;
    }

    const std::map<int, Entry>& inUse() const { return m_inUse; }
    const std::vector<int>& deleted() const { return m_deleted; }
    int storedCount() const { return static_cast<int>(m_stored.size()); }

private:
    int m_capacity;
    uint64_t m_limit;
    std::map<int, Entry> m_inUse;
    std::list<std::pair<int, Entry>> m_stored;
    std::vector<int> m_deleted;
};

} // namespace

TEST(CacheModel, MatchesAReferenceLeastRecentlyReleasedStore)
{
    // The fixed seed gives the same sequence of steps on every run, so a failing step number can
    // be reproduced.
    std::mt19937 random(1221);
    const int32_t capacities[] = {-3, 0, 1, 2, 3, 5, 8};
    // Object sizes run from 0 to 69, so a limit of 50 also turns single objects away, while 100
    // and 150 are exceeded only by several together.
    const int64_t limits[] = {0, -1, 50, 100, 150};
    for (int32_t capacity : capacities) {
        for (int64_t limit : limits) {
            SCOPED_TRACE("capacity " + std::to_string(capacity) + " limit " + std::to_string(limit));
            Journal journal;
            CacheManager* cache = new CacheManager(capacity, limit);
            ReferenceModel model(capacity, limit);
            std::map<int, Object*> held; // key -> object, one pointer per key in use
            int nextId = 0;
            for (int step = 0; step < 1500; ++step) {
                const int key = static_cast<int>(random() % 10);
                // The second draw happens only if the key is held. A key that is not held always
                // goes to the lookup branch.
                const bool releasing = held.count(key) != 0 && random() % 2 == 0;
                if (releasing) {
                    Object* object = held[key];
                    model.release(key);
                    // The model tells whether this was the last reference. The pointer is then
                    // dropped from held, as the release below may delete the object.
                    if (model.inUse().count(key) == 0) {
                        held.erase(key);
                    }
                    object->release();
                } else {
                    Object* found =
                        asObject(cache->findAndAddRef(CacheLookupKey(static_cast<uint64_t>(key))));
                    const int expected = model.find(key);
                    ASSERT_EQ(found ? found->id() : -1, expected) << "step " << step;
                    if (!found) {
                        const int32_t size = static_cast<int32_t>(random() % 70);
                        // Ids are never reused within a run, so an old object returned for a key
                        // that has since been given a new one shows up as a mismatch.
                        found = new Object(journal, nextId, size);
                        cache->registerObject(CacheLookupKey(static_cast<uint64_t>(key)), found);
                        model.add(key, nextId, static_cast<uint64_t>(size));
                        ++nextId;
                    }
                    held[key] = found;
                }
                // Comparing whole vectors checks the order of deletions as well as which objects
                // went.
                ASSERT_EQ(journal.deleted, model.deleted()) << "step " << step;
                ASSERT_EQ(cache->getStoredCount(), model.storedCount()) << "step " << step;
                ASSERT_EQ(cache->getStoredMemory(), model.total()) << "step " << step;
                ASSERT_EQ(cache->getInUseCount(), static_cast<int>(model.inUse().size())) << "step " << step;
            }
            // Returns the references still open, as many per key as the model counted. The model
            // is not updated, so the map being walked does not change.
            for (const auto& [key, entry] : model.inUse()) {
                for (int i = 0; i < entry.count; ++i) {
                    held[key]->release();
                }
            }
            cache->finalize();
            cache->release();
            EXPECT_EQ(journal.live.load(), 0);
        }
    }
}
