/*
 * Follows the reference count of a heap object through direct addRef and release calls, from
 * several threads, and through RefPtr, which either adopts an existing reference or takes a new
 * one. Probe adds to a counter owned by the test when it is destroyed, so each test can tell at
 * which step the object died and that it died once.
 */
#include <Nerova/Base/Memory.h>
#include <Nerova/Base/RefObject.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/Threading/Atomic.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Nerova;

namespace {

// Counts its destructions so a test can see exactly when it dies.
class Probe : public RefObject {
public:
    explicit Probe(int* destroyed) : m_destroyed(destroyed) { }
    ~Probe() override { ++*m_destroyed; }

private:
    // Points into the test's stack frame, so the variable must outlive the probe. It is a plain
    // int, which works with threads only because the last release comes after the joins.
    int* m_destroyed;
};

} // namespace

TEST(RefObject, StartsOwnedByItsCreator)
{
    int destroyed = 0;
    auto* probe = new (MemoryFlag::Engine) Probe(&destroyed);
    EXPECT_EQ(probe->getReferenceCount(), 1);
    EXPECT_EQ(probe->addRef(), 2);
    EXPECT_EQ(probe->release(), 1);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(probe->release(), 0);
    EXPECT_EQ(destroyed, 1);
}

TEST(RefObject, CountsFromManyThreadsAndDiesOnce)
{
    int destroyed = 0;
    auto* probe = new (MemoryFlag::Engine) Probe(&destroyed);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The reference is taken before the thread starts, so the object can't die before the
        // thread gets to run.
        probe->addRef();
        threads.emplace_back([probe] {
            for (int i = 0; i < 10000; ++i) {
                probe->addRef();
                probe->release();
            }
            // Gives back the reference taken for this thread. With the 10000 balanced pairs before
            // it, the four threads leave just the creator's reference.
            probe->release();
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(probe->getReferenceCount(), 1);
    EXPECT_EQ(destroyed, 0);
    probe->release();
    EXPECT_EQ(destroyed, 1);
}

TEST(RefPtr, AdoptsSharesAndReleases)
{
    int destroyed = 0;
    auto* probe = new (MemoryFlag::Engine) Probe(&destroyed);
    {
        RefPtr<Probe> owner(probe); // adopts the creator's reference
        EXPECT_EQ(probe->getReferenceCount(), 1);
        {
            RefPtr<Probe> copy(owner);
            RefPtr<RefObject> base(copy);
            EXPECT_EQ(probe->getReferenceCount(), 3);
            // Moving hands over the reference and empties the source, so the count stays at 3:
            // owner, base and moved.
            RefPtr<Probe> moved(std::move(copy));
            EXPECT_FALSE(copy);
            EXPECT_EQ(moved.get(), probe);
            EXPECT_EQ(probe->getReferenceCount(), 3);
        }
        EXPECT_EQ(probe->getReferenceCount(), 1);
        owner = owner; // self-assignment keeps the object
        EXPECT_EQ(probe->getReferenceCount(), 1);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(RefPtr, TakesANewReferenceWhenAsked)
{
    int destroyed = 0;
    auto* probe = new (MemoryFlag::Engine) Probe(&destroyed);
    {
        // With true the holder adds its own reference beside the creator's, which the test must
        // still release.
        RefPtr<Probe> holder(probe, true);
        EXPECT_EQ(probe->getReferenceCount(), 2);
        holder.reset();
        EXPECT_EQ(probe->getReferenceCount(), 1);
        holder.reset(probe, true);
        // After detach the holder no longer releases anything, so both references are given back
        // by hand below.
        EXPECT_EQ(holder.detach(), probe);
        EXPECT_EQ(probe->getReferenceCount(), 2);
    }
    EXPECT_EQ(probe->release(), 1);
    EXPECT_EQ(probe->release(), 0);
    EXPECT_EQ(destroyed, 1);
}

TEST(Atomic, IncrementAndDecrementReturnTheNewValue)
{
    Threading::Atomic value(5);
    EXPECT_EQ(value.increment(), 6);
    EXPECT_EQ(value.decrement(), 5);
    EXPECT_EQ(value.decrement(), 4);
    EXPECT_EQ(value.get(), 4);
}
