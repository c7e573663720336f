// Many threads looking up and releasing objects under one key: the last
// release of an object races with its revival on another thread. Run it
// under ThreadSanitizer or AddressSanitizer to see every access checked.
#include <Nerova/Cache/CacheLookupKey.h>
#include <Nerova/Cache/CacheManager.h>

#include "CacheTestObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

using namespace Nerova;
using CacheTest::asObject;
using CacheTest::Journal;
using CacheTest::Object;

TEST(CacheConcurrency, ReleaseAndLookupOfOneKeyRaceSafely)
{
    Journal journal;
    // One stored object at most: lookups of the side keys evict the shared
    // one while other threads revive and release it.
    CacheManager* cache = new CacheManager(1, 0);
    std::atomic<int> nextId{0};
    std::atomic<int> created{0};
    std::atomic<int> dead{0};
    const CacheLookupKey shared(uint64_t{1});

    auto worker = [&](int index) {
        const CacheLookupKey side(static_cast<uint64_t>(100 + index));
        for (int i = 0; i < 20000; ++i) {
            const CacheLookupKey& key = i % 8 == 7 ? side : shared;
            Object* object = asObject(cache->findAndAddRef(key));
            if (!object) {
                object = new Object(journal, nextId.fetch_add(1));
                created.fetch_add(1);
                cache->registerObject(key, object);
            }
            if (!object->alive()) {
                dead.fetch_add(1);
            }
            if (i % 3 == 0) {
                object->addRef();
                object->release();
            }
            object->release();
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back(worker, t);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(dead.load(), 0);
    EXPECT_LE(cache->getStoredCount(), 1);
    EXPECT_EQ(cache->getInUseCount(), 0);
    cache->finalize();
    cache->release();
    // Every object made was deleted exactly once.
    EXPECT_EQ(journal.live.load(), 0);
    std::vector<int> deleted = journal.deleted;
    std::sort(deleted.begin(), deleted.end());
    EXPECT_EQ(std::adjacent_find(deleted.begin(), deleted.end()), deleted.end());
    EXPECT_EQ(static_cast<int>(deleted.size()), created.load());
}
