// The objects a cache keeps after their last holder let go, newest first,
// bounded by a count and by a memory total. Pushing past either bound
// deletes the oldest objects. Used by CacheManager under its lock; it takes
// no lock of its own.
#pragma once

#include <Nerova/Base/NonCopyable.h>
#include <Nerova/Base/Stack.h>
#include <Nerova/Cache/CacheLookupKey.h>

#include <cstdint>
#include <map>
#include <vector>

namespace Nerova {

class CacheManager;
class ICacheObject;

class ReleasedObjectStore : public NonCopyable {
public:
    static constexpr uint64_t UnlimitedMemory = ~uint64_t{0};

    explicit ReleasedObjectStore(CacheManager* owner);
    /// Deletes every stored object.
    ~ReleasedObjectStore() override;

    /// Empties the store and sets its bounds. A capacity of 0 or less turns
    /// storing off; a memory limit of 0 or less means no memory limit.
    void initialize(int32_t capacity, int64_t memoryLimit);

    /// Stores the object as the newest and trims; false (the caller then
    /// deletes it) when storing is off, its key is null or already stored,
    /// it is stored already, its memory size is above the limit, or there is
    /// no memory for its entry. Never throws: it is reached from releases.
    bool push(ICacheObject* object);
    /// Deletes the oldest objects while the count or the memory total is
    /// above its bound.
    void trim();
    /// Removes and returns the object stored under the key, or null.
    ICacheObject* takeByKey(const CacheLookupKey& key);
    /// Deletes every stored object, oldest first.
    void clear();

    int32_t getCapacity() const noexcept { return m_capacity; }
    int32_t getCount() const noexcept { return m_count; }
    uint64_t getMemoryTotal() const noexcept { return m_memoryTotal; }
    uint64_t getMemoryLimit() const noexcept { return m_memoryLimit; }
    /// The stored objects from the newest to the oldest (tests).
    std::vector<ICacheObject*> getObjectsNewestFirst() const;

private:
    struct Node {
        int previous;
        int next;
        ICacheObject* object;
        /// The size counted in the total when the object was pushed.
        uint64_t memorySize;
    };

    void unlink(int index);
    void removeNode(int index);
    void resetFreeList();

    CacheManager* m_owner;
    int32_t m_capacity = 0;
    std::vector<Node> m_nodes;
    int32_t m_nodeCount = 0;
    int32_t m_count = 0;
    Stack<int> m_freeIndices;
    std::map<CacheLookupKey, int> m_keyMap;
    uint64_t m_memoryTotal = 0;
    uint64_t m_memoryLimit = UnlimitedMemory;
};

} // namespace Nerova
