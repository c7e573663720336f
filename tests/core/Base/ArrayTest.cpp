/*
 * Exercises an array whose copies share one core until one of them is written to. The early tests
 * pin down when a write detaches, when it reuses the core, and which indexes are refused. Later
 * ones cover an item added from the array's own storage, and threads that share the static empty
 * core. The last test mixes the operations at random and compares several arrays, copied from one
 * another, with plain vectors.
 */
#include <Nerova/Base/Array.h>
#include <Nerova/Base/Exception.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace Nerova;

namespace {

// Taking the array by const reference reads it through const iterators, so looking at the items
// does not ask for writable access.
std::vector<int> itemsOf(const Array<int>& array) { return std::vector<int>(array.begin(), array.end()); }

} // namespace

TEST(Array, CopiesShareUntilOneWrites)
{
    Array<int> first;
    first.add(1);
    first.add(2);
    Array<int> copy(first);
    EXPECT_TRUE(copy.sharesCoreWith(first));

    // The writer is the one that moves to a new core; the other array keeps the old one and its
    // two items.
    copy.add(3);
    EXPECT_FALSE(copy.sharesCoreWith(first));
    EXPECT_EQ(itemsOf(first), (std::vector<int>{1, 2}));
    EXPECT_EQ(itemsOf(copy), (std::vector<int>{1, 2, 3}));

    Array<int> other = first;
    other[0] = 9; // writable access detaches too
    EXPECT_EQ(first[0], 1);
    EXPECT_EQ(other[0], 9);
}

TEST(Array, AnUnsharedCoreIsReused)
{
    Array<int> array;
    array.add(1);
    Array<int> probe(array);
    // The count has been raised and lowered again by now. If it did not fall back, the next write
    // would copy for nothing.
    probe = Array<int>(); // nobody shares `array`'s core now
    const int* before = &array.getAt(0);
    array[0] = 5;
    // An equal address shows that the write went into the same storage.
    EXPECT_EQ(&array.getAt(0), before);
    EXPECT_EQ(array[0], 5);
}

TEST(Array, IndexOutsideTheItemsIsOutOfRange)
{
    Array<int> array;
    array.add(10);
    array.add(20);
    // The const reference selects the reading operator, while array[index] below selects the
    // writable one; each has to check the range.
    const Array<int>& readOnly = array;
    // With two items, 2 is the first index past the end; the INT limits catch index arithmetic
    // that would wrap round.
    for (int index : {-1, 2, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(index);
        EXPECT_THROW((void)readOnly[index], OutOfRangeException);
        EXPECT_THROW((void)array[index], OutOfRangeException);
        EXPECT_THROW(array.removeAt(index), OutOfRangeException);
    }
    try {
        (void)readOnly[2];
    } catch (const OutOfRangeException& e) {
        // The loop above has already required index 2 to throw; without that, a missing exception
        // would pass unnoticed here.
        EXPECT_EQ(std::basic_string<TChar>(e.getSourceFile()), NR_T("core/include/Nerova/Base/Array.h"));
    }
}

TEST(Array, InsertAtTheCountAppends)
{
    Array<int> array;
    // Index 0 equals the count of an empty array, so this appends. The next insert shifts the 2
    // up, and the third goes in at index 2.
    array.insert(0, 2);
    array.insert(0, 1);
    array.insert(array.getCount(), 3);
    EXPECT_EQ(itemsOf(array), (std::vector<int>{1, 2, 3}));
    // The count is 3 now, so 3 would still append and 4 is the first index refused.
    for (int index : {-1, 4, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(index);
        EXPECT_THROW(array.insert(index, 0), OutOfRangeException);
    }
    EXPECT_EQ(itemsOf(array), (std::vector<int>{1, 2, 3}));
}

TEST(Array, RemoveTakesTheFirstEqualItem)
{
    Array<int> array;
    for (int value : {1, 2, 1}) {
        array.add(value);
    }
    // The copy makes the core shared, so remove has to detach before it shifts items.
    Array<int> copy(array);
    EXPECT_TRUE(array.remove(1));
    // Had the last 1 been taken instead, the result would be 1, 2.
    EXPECT_EQ(itemsOf(array), (std::vector<int>{2, 1}));
    EXPECT_FALSE(array.remove(7));
    EXPECT_EQ(itemsOf(copy), (std::vector<int>{1, 2, 1}));
}

// The items kept stay in their order, each other one is handed over once,
// already off the array, and a copy made before is left as it was.
TEST(Array, RemoveUnlessKeepsInOrderAndDropsEachOtherOnceOffTheArray)
{
    Array<int> array;
    for (int value : {1, 2, 3, 4, 5, 6, 7}) {
        array.add(value);
    }
    const Array<int> copy(array);
    std::vector<int> dropped;
    // Multiples of 3 and the 5 are refused, so 3, 5 and 6 go to the second callback.
    array.removeUnless([](int value) { return value % 3 != 0 && value != 5; },
        [&](int value) {
            // The values are distinct, so a count of 0 proves that this very item has left the
            // array before the callback runs.
            EXPECT_EQ(std::count(array.begin(), array.end(), value), 0) << value;
            dropped.push_back(value);
        });
    EXPECT_EQ(itemsOf(array), (std::vector<int>{1, 2, 4, 7}));
    // Sorted first because the order in which items are dropped is left open; the order of those
    // kept is not.
    std::sort(dropped.begin(), dropped.end());
    EXPECT_EQ(dropped, (std::vector<int>{3, 5, 6}));
    EXPECT_EQ(itemsOf(copy), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
}

TEST(Array, FirstItemOfAnEmptyArrayIsAnInvalidOperation)
{
    Array<std::string> array;
    EXPECT_THROW((void)array.getFirst(), InvalidOperationException);
    array.add("a");
    EXPECT_EQ(array.getFirst(), "a");
    array.clear();
    EXPECT_TRUE(array.isEmpty());
    EXPECT_THROW((void)array.getFirst(), InvalidOperationException);
}

TEST(Array, AddingAnItemOfItsOwnKeepsTheValue)
{
    Array<std::string> array;
    array.add("first");
    // Sharing forces the first add to detach while its argument still refers to the old core; the
    // later adds meet the same hazard when the storage grows.
    Array<std::string> copy(array);
    for (int i = 0; i < 20; ++i) {
        array.add(array.getAt(0)); // the source lives in the core being replaced
    }
    EXPECT_EQ(array.getAt(20), "first");
    EXPECT_EQ(copy.getCount(), 1);
}

TEST(Array, EmptyArraysOfManyThreadsShareOneCoreSafely)
{
    // Every thread's empty arrays share one static core; touching its count
    // from all of them would be a data race (a thread sanitizer run of this
    // test shows it) and could free the static.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 20000; ++i) {
                Array<int> empty;
                Array<int> copy(empty);
                copy = empty;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    Array<int> a;
    Array<int> b;
    // Two arrays made separately share a core as long as both are empty. The add must move a off
    // it, or b would show the item too.
    EXPECT_TRUE(a.sharesCoreWith(b));
    a.add(1);
    EXPECT_TRUE(b.isEmpty());
}

TEST(Array, BehavesLikeIndependentVectorsUnderRandomChanges)
{
    // Several arrays copied from one another and changed at random must
    // each hold exactly what an independent std::vector would.
    std::mt19937 random(99);
    constexpr int Slots = 4;
    Array<int> arrays[Slots];
    std::vector<int> models[Slots];
    for (int step = 0; step < 4000; ++step) {
        const int slot = static_cast<int>(random() % Slots);
        Array<int>& array = arrays[slot];
        std::vector<int>& model = models[slot];
        const int value = static_cast<int>(random() % 10);
        switch (random() % 7) {
        case 0:
            array.add(value);
            model.push_back(value);
            break;
        case 1: {
            // The + 1 lets the index equal the count, which appends, and keeps the modulus above
            // zero for an empty model.
            const int index = static_cast<int>(random() % (model.size() + 1));
            array.insert(index, value);
            model.insert(model.begin() + index, value);
            break;
        }
        case 2: {
            auto it = std::find(model.begin(), model.end(), value);
            EXPECT_EQ(array.remove(value), it != model.end());
            if (it != model.end()) {
                model.erase(it);
            }
            break;
        }
        case 3:
            // An empty model has no valid index, and its size would be a zero divisor.
            if (!model.empty()) {
                const int index = static_cast<int>(random() % model.size());
                array[index] = value;
                model[static_cast<size_t>(index)] = value;
            }
            break;
        case 4: {
            // This may pick the slot itself, so self-assignment is covered as well.
            const int other = static_cast<int>(random() % Slots);
            array = arrays[other];
            model = models[other];
            break;
        }
        case 5:
            // Clears on about one step in 56, so that the arrays have time to grow.
            if (random() % 8 == 0) {
                array.clear();
                model.clear();
            }
            break;
        default:
            if (!model.empty()) {
                const int index = static_cast<int>(random() % model.size());
                array.removeAt(index);
                model.erase(model.begin() + index);
            }
            break;
        }
        // Every slot is compared, not just the changed one: a write that failed to detach would
        // show up in another array sharing the core.
        for (int s = 0; s < Slots; ++s) {
            ASSERT_EQ(itemsOf(arrays[s]), models[s]) << "step " << step << " slot " << s;
        }
    }
}
