/*
 * Checks a cache that keeps objects after their last release, so that a lookup under the same key
 * can revive them. A registered object is in use while references remain, moves to the store at
 * its last release, and leaves it by a lookup or by eviction, oldest first, when the count or
 * memory limit is passed. The test objects record their ids in a journal when deleted, which is
 * how the tests see what was evicted and in which order. Key ordering and a store that has run out
 * of memory are tested without the fixture.
 */
#include <Nerova/Cache/CacheLookupKey.h>
#include <Nerova/Cache/CacheManager.h>
#include <Nerova/Cache/ReleasedObjectStore.h>
#include <Nerova/IO/PathName.h>

#include "CacheTestObject.h"
#include "support/ResourceLimits.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Nerova;
using CacheTest::asObject;
using CacheTest::Journal;
using CacheTest::Object;

namespace {

class CacheManagerTest : public ::testing::Test {
protected:
    // The creator's reference stays in m_cache. A test that calls this again must first finalise
    // and release the previous manager, or it is lost.
    void make(int32_t count, int64_t memory) { m_cache = new CacheManager(count, memory); }

    void TearDown() override
    {
        // The pointer is null when a test has already let go of the manager. Finalising comes
        // first because stored objects hold references to the manager, so releasing alone would
        // leave both alive.
        if (m_cache) {
            m_cache->finalize();
            m_cache->release();
        }
        EXPECT_EQ(m_journal.live.load(), 0);
    }

    /// A new object registered under the integer key `id`; the caller holds
    /// its one reference.
    Object* add(int id, int32_t memorySize = 0)
    {
        Object* object = new Object(m_journal, id, memorySize);
        // Registering takes no reference of its own: the count stays at the 1 the object was
        // created with.
        m_cache->registerObject(CacheLookupKey(static_cast<uint64_t>(id)), object);
        return object;
    }

    // A hit adds a reference that the test must release; an object still referenced at teardown
    // outlives finalize() and fails the live count.
    Object* find(int id)
    {
        return asObject(m_cache->findAndAddRef(CacheLookupKey(static_cast<uint64_t>(id))));
    }

    std::vector<int> deleted() { return m_journal.deleted; }

    Journal m_journal;
    CacheManager* m_cache = nullptr;
};

} // namespace

TEST_F(CacheManagerTest, KeepsTheNewestReleasedObjectsWithinItsCount)
{
    make(2, 0);
    Object* a = add(1);
    Object* b = add(2);
    Object* c = add(3);
    EXPECT_EQ(find(1), a);
    a->release();
    EXPECT_EQ(a->getReferenceCount(), 1);
    // The lookup above made the count 2, so only this second release is the last one and stores
    // the object.
    a->release();
    b->release();
    c->release();
    // The store holds two, so the arrival of 3 pushes out 1, the first one released.
    EXPECT_EQ(deleted(), std::vector<int>{1});
    EXPECT_EQ(m_cache->getStoredCount(), 2);

    Object* revived = find(2);
    ASSERT_EQ(revived, b);
    // A revived object leaves the store and starts again with one reference, the caller's.
    EXPECT_EQ(revived->getReferenceCount(), 1);
    EXPECT_EQ(m_cache->getStoredCount(), 1);
    EXPECT_EQ(find(1), nullptr);
    EXPECT_EQ(find(3), c);
    c->release();
    revived->release();
}

TEST_F(CacheManagerTest, ACountOfZeroOrLessKeepsNothing)
{
    // The last value is the smallest 32-bit integer, written as a difference because 2147483648
    // does not fit an int.
    for (int32_t count : {0, -1, -2147483647 - 1}) {
        make(count, 0);
        Object* object = add(7);
        object->release();
        EXPECT_EQ(deleted().back(), 7) << count;
        EXPECT_EQ(find(7), nullptr);
        m_cache->finalize();
        m_cache->release();
        // Cleared so that teardown does not release the last manager a second time.
        m_cache = nullptr;
    }
}

TEST_F(CacheManagerTest, KeepsReleasedObjectsWithinItsMemoryLimit)
{
    make(8, 100);
    add(1, 60)->release();
    add(2, 50)->release();
    // 60 + 50 = 110 is over the limit of 100, so the older object goes and 50 remains.
    EXPECT_EQ(deleted(), std::vector<int>{1});
    EXPECT_EQ(m_cache->getStoredMemory(), 50u);
    add(3, 120)->release();
    // An object of 120 can never fit, so it is deleted at once and does not drive out object 2.
    EXPECT_EQ(deleted(), (std::vector<int>{1, 3}));
    // A negative size counts as nothing.
    add(4, -40)->release();
    EXPECT_EQ(m_cache->getStoredMemory(), 50u);
    EXPECT_EQ(m_cache->getStoredCount(), 2);
}

TEST_F(CacheManagerTest, AMemoryLimitOfZeroOrLessIsNoLimit)
{
    for (int64_t limit : {int64_t{0}, int64_t{-100}}) {
        make(4, limit);
        add(1, 2000000000)->release();
        add(2, 2000000000)->release();
        EXPECT_EQ(m_cache->getStoredCount(), 2) << limit;
        // The sum is beyond the signed 32-bit range although each size fits it, so the total has
        // to be kept in a wider type.
        EXPECT_EQ(m_cache->getStoredMemory(), 4000000000u);
        m_cache->finalize();
        m_cache->release();
        m_cache = nullptr;
    }
}

TEST_F(CacheManagerTest, ARevivedObjectReturnsAsTheNewest)
{
    make(3, 0);
    Object* a = add(1, 10);
    add(2, 20)->release();
    a->release();
    add(3, 30)->release();
    const uint64_t total = m_cache->getStoredMemory();
    EXPECT_EQ(total, 60u);
    // The lookup takes the object's 10 bytes out of the total, and its release below adds them
    // back. The store order changes from 2, 1, 3 to 2, 3, 1.
    Object* again = find(1);
    EXPECT_EQ(m_cache->getStoredMemory(), 50u);
    again->release();
    EXPECT_EQ(m_cache->getStoredMemory(), total);
    // Oldest first out: 2, then 3, then 1.
    add(4)->release();
    add(5)->release();
    EXPECT_EQ(deleted(), (std::vector<int>{2, 3}));
    EXPECT_EQ(find(1), a);
    a->release();
}

TEST_F(CacheManagerTest, FinalizeDeletesTheStoreAndStopsCaching)
{
    make(4, 0);
    add(1)->release();
    Object* held = add(2);
    m_cache->finalize();
    EXPECT_EQ(deleted(), std::vector<int>{1});
    // An object in use survives finalize() but can no longer be found.
    EXPECT_EQ(find(2), nullptr);
    held->release();
    EXPECT_EQ(deleted(), (std::vector<int>{1, 2}));
    Object* late = add(3);
    // Without a manager the object is only reference counted, so its release deletes it.
    EXPECT_EQ(late->getCacheRegistration().getManager(), nullptr);
    late->release();
    EXPECT_EQ(deleted().back(), 3);
}

TEST_F(CacheManagerTest, PathKeysFindTheSameFileWrittenDifferently)
{
    make(4, 0);
    Object* object = new Object(m_journal, 1);
    m_cache->registerObject(CacheLookupKey(PathName(NR_T("D:\\Game\\se.wav"))), object);
    const CacheLookupKey other(PathName(NR_T("d:/game/SE.WAV")));
    // The keys differ in slashes and letter case only. This hit adds a second reference, hence the
    // two releases before the stored object is looked up.
    EXPECT_EQ(m_cache->findAndAddRef(other), object);
    object->release();
    object->release();
    EXPECT_EQ(m_cache->findAndAddRef(other), object);
    object->release();
}

TEST_F(CacheManagerTest, ASecondObjectUnderAKeyInUseLeavesTheFirstFindable)
{
    make(4, 0);
    Object* first = add(1);
    Object* second = new Object(m_journal, 2);
    m_cache->registerObject(CacheLookupKey(uint64_t{1}), second);
    EXPECT_EQ(find(1), first);
    first->release();
    // The second one going must not take the first one's entry with it,
    // nor its place in the store.
    second->release();
    // The second object is deleted at its last release, although the store has room for four.
    EXPECT_EQ(deleted(), std::vector<int>{2});
    EXPECT_EQ(find(1), first);
    first->release();
    first->release();
    // The first is now stored under the key; it is what is found.
    EXPECT_EQ(find(1), first);
    first->release();
    EXPECT_EQ(m_cache->getInUseCount(), 0);
}

// A late report of a last release (the object was revived, or handed over
// already) must neither store nor delete the object a second time.
TEST_F(CacheManagerTest, AReleaseReportForARevivedOrStoredObjectIsIgnored)
{
    make(4, 0);
    Object* object = add(1);
    object->release();
    m_cache->onObjectReleased(object); // stored already
    EXPECT_EQ(m_cache->getStoredCount(), 1);
    ASSERT_EQ(find(1), object);
    m_cache->onObjectReleased(object); // revived: count 1
    // Acting on the late report would have stored or deleted an object that its holder still uses.
    EXPECT_TRUE(deleted().empty());
    EXPECT_EQ(m_cache->getInUseCount(), 1);
    EXPECT_EQ(find(1), object);
    object->release();
    object->release();
    EXPECT_EQ(m_cache->getStoredCount(), 1);
}

TEST_F(CacheManagerTest, EvictionWhoseDestructorReleasesAnotherCachedObject)
{
    make(1, 0);
    Object* inner = add(1);
    Object* outer = add(2);
    outer->releaseOnDelete(inner); // outer holds inner's reference
    outer->release(); // stored
    add(3)->release(); // evicts outer, whose destructor stores inner, evicting 3
    // The eviction of outer leads back into the cache before it has finished, so the store must be
    // able to take inner and evict 3 while a deletion is under way.
    EXPECT_EQ(deleted(), (std::vector<int>{2, 3}));
    EXPECT_EQ(m_cache->getStoredCount(), 1);
    EXPECT_EQ(find(1), inner);
    inner->release();
}

TEST_F(CacheManagerTest, AnUnregisteredObjectIsAPlainReferenceCount)
{
    make(4, 0);
    Object* plain = new Object(m_journal, 1);
    m_cache->registerObject(CacheLookupKey(), plain); // a null key registers nothing
    EXPECT_EQ(plain->addRef(), 2);
    EXPECT_EQ(plain->release(), 1);
    // Both calls return the new count. At 0 the object is already deleted and must not be touched
    // again.
    EXPECT_EQ(plain->release(), 0);
    EXPECT_EQ(deleted(), std::vector<int>{1});
    EXPECT_EQ(m_cache->findAndAddRef(CacheLookupKey()), nullptr);
}

TEST_F(CacheManagerTest, TheManagerLivesAsLongAsItsObjects)
{
    make(4, 0);
    Object* held = add(1);
    add(2)->release();
    // One reference each for the creator, the object in use and the stored object.
    EXPECT_EQ(m_cache->getReferenceCount(), 3);
    // The creator lets go without finalising: the manager stays for the
    // object still in use, and the stored object keeps it too.
    m_cache->release();
    m_cache = nullptr;
    EXPECT_EQ(held->getCacheRegistration().getManager()->getReferenceCount(), 2);
    // The pointer is fetched while held is still in use; the stored objects then keep the manager
    // alive after the release below.
    CacheManager* manager = held->getCacheRegistration().getManager();
    held->release();
    EXPECT_EQ(manager->getStoredCount(), 2);
    // Deleting both stored objects drops the last references to the manager, so it is not used
    // after this.
    manager->finalize();
    EXPECT_EQ(m_journal.live.load(), 0);
}

TEST(CacheLookupKey, OrdersByKindThenValue)
{
    const CacheLookupKey none;
    const CacheLookupKey small(uint64_t{5});
    // The largest unsigned value would sort before 5 if the keys were compared as signed numbers.
    const CacheLookupKey large(~uint64_t{0});
    const CacheLookupKey upper(String(NR_T("Abc")));
    const CacheLookupKey lower(String(NR_T("abc")));
    const CacheLookupKey path(PathName(NR_T("C:\\a")));
    const CacheLookupKey samePath(PathName(NR_T("c:/A")));
    const CacheLookupKey* ordered[] = {&none, &small, &large, &upper, &lower, &path};
    for (size_t i = 0; i < std::size(ordered); ++i) {
        for (size_t j = 0; j < std::size(ordered); ++j) {
            // Every pair is tried in both directions, and each key against itself, where "less
            // than" must be false.
            EXPECT_EQ(*ordered[i] < *ordered[j], i < j) << i << " " << j;
        }
    }
    // Paths compare without regard to case or slash direction, whereas the strings "Abc" and "abc"
    // above stay distinct.
    EXPECT_TRUE(path == samePath);
    EXPECT_TRUE(none == CacheLookupKey());
    EXPECT_TRUE(none.isNull());
    EXPECT_FALSE(small.isNull());
}

// The store is asked to keep an object at its last release, which
// destructors make: without memory for the entry it declines (and the
// caller deletes the object) instead of throwing.
TEST(CacheMemory, AStoreWithoutMemoryForTheEntryDeclinesTheObject)
{
    NEROVA_SKIP_UNLESS_LIMITS_CAN_BE_TESTED();
    // The address space limit applies to a whole process, so a child takes it and the other tests
    // are unaffected.
    const int status = Fixtures::runInChild([]() -> int {
        Journal journal;
        // Reserved in advance so that recording a deletion needs no allocation once memory is
        // gone.
        journal.deleted.reserve(4);
        CacheManager* cache = new CacheManager(8, 0);
        Object* object = new Object(journal, 1);
        cache->registerObject(CacheLookupKey(PathName(NR_T("/game/audio/se/released.wav"))), object);
        ReleasedObjectStore store(nullptr);
        // There is room for four objects and no memory limit, so a refusal can only come from the
        // failed allocation.
        store.initialize(4, 0);
        int outcome = 0;
        {
            // The inner scope ends the hog's life before the cleanup, which may need memory again.
            Fixtures::MemoryHog hog;
            Fixtures::setAddressSpaceLimit(Fixtures::addressSpaceInUse() + 16 * 1024 * 1024);
            hog.takeEverything();
            try {
                outcome = store.push(object) ? 1 : 0;
            } catch (...) {
                outcome = 2;
            }
        }
        Fixtures::setAddressSpaceLimit(0);
        const int stored = store.getCount();
        // The declined object still has the caller's reference; this releases it to the cache,
        // which finalize() then empties.
        object->release();
        cache->finalize();
        cache->release();
        // Only a declined object and an empty store give 0. A kept object would give 11, and an
        // exception that left nothing stored 20.
        return outcome * 10 + stored;
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
