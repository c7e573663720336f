#include <Nerova/Cache/ReleasedObjectStore.h>

#include <Nerova/Base/Exception.h>
#include <Nerova/Cache/CacheRegistration.h>
#include <Nerova/Cache/ICacheObject.h>

#include <new>

namespace Nerova {

ReleasedObjectStore::ReleasedObjectStore(CacheManager* owner) : m_owner(owner) { }

ReleasedObjectStore::~ReleasedObjectStore() { clear(); }

void ReleasedObjectStore::initialize(int32_t capacity, int64_t memoryLimit)
{
    // Stored objects are deleted while their nodes still exist, because clear walks the list that
    // the next line discards.
    clear();
    m_nodes.clear();
    m_freeIndices.clear();
    m_nodeCount = 0;
    m_capacity = 0;
    // A limit of 0 or less means that memory is not bounded.
    m_memoryLimit = memoryLimit > 0 ? static_cast<uint64_t>(memoryLimit) : UnlimitedMemory;
    if (capacity <= 0) {
        return;
    }
    try {
        // One node more than the capacity: a push links the newest object
        // before the trim that brings the count back.
        m_nodes.resize(static_cast<size_t>(capacity) + 2);
        m_capacity = capacity;
        // The node at index m_nodeCount is the list head and holds no object. With a capacity of 2
        // there are 4 nodes: 0 to 2 for objects and 3 as the head.
        m_nodeCount = capacity + 1;
        resetFreeList();
    } catch (const std::bad_alloc&) {
        m_nodes.clear();
        m_freeIndices.clear();
        m_nodeCount = 0;
        m_capacity = 0;
        NR_THROW(OutOfMemoryException);
    }
}

void ReleasedObjectStore::resetFreeList()
{
    m_freeIndices.clear();
    for (int i = m_nodeCount - 1; i >= 0; --i) {
        m_freeIndices.push(i);
    }
    Node& head = m_nodes[m_nodeCount];
    head = {m_nodeCount, m_nodeCount, nullptr, 0};
}

bool ReleasedObjectStore::push(ICacheObject* object)
{
    CacheRegistration& registration = object->getCacheRegistration();
    if (m_nodeCount == 0 || registration.m_key.isNull() || registration.m_inStore) {
        return false;
    }
    const uint64_t size =
        registration.m_memorySize > 0 ? static_cast<uint64_t>(registration.m_memorySize) : 0;
    if (size > m_memoryLimit) {
        return false;
    }
    // One object per key: a second one under a key that is stored already
    // could never be found and would unmap the first one when it goes.
    if (m_keyMap.count(registration.m_key) != 0) {
        return false;
    }
    const int index = m_freeIndices.pop();
    try {
        m_keyMap.emplace(registration.m_key, index);
    } catch (...) {
        // No memory for the key's entry: the object is not kept, as one
        // the store has no room for. Reached from a release, often in a
        // destructor, this must not throw.
        m_freeIndices.push(index);
        return false;
    }
    Node& head = m_nodes[m_nodeCount];
    Node& node = m_nodes[index];
    node = {m_nodeCount, head.next, object, size};
    m_nodes[head.next].previous = index;
    head.next = index;
    registration.m_inStore = true;
    m_memoryTotal += size;
    ++m_count;
    trim();
    return true;
}

void ReleasedObjectStore::unlink(int index)
{
    Node& node = m_nodes[index];
    m_nodes[node.previous].next = node.next;
    m_nodes[node.next].previous = node.previous;
}

void ReleasedObjectStore::removeNode(int index)
{
    Node& node = m_nodes[index];
    unlink(index);
    // The key and the flag are read through the object, so a node must be removed while its object
    // is alive.
    CacheRegistration& registration = node.object->getCacheRegistration();
    m_keyMap.erase(registration.m_key);
    registration.m_inStore = false;
    --m_count;
    m_memoryTotal -= node.memorySize;
    node.object = nullptr;
    node.memorySize = 0;
    m_freeIndices.push(index);
}

void ReleasedObjectStore::trim()
{
    // With a limit of 100 and sizes 60 and 30 stored, pushing 40 makes 130; evicting the oldest,
    // 60, leaves 70 and ends the loop.
    while (m_count > m_capacity || m_memoryTotal > m_memoryLimit) {
        const int oldest = m_nodes[m_nodeCount].previous;
        ICacheObject* object = m_nodes[oldest].object;
        // Fully removed before it is deleted: its destructor may come back
        // to the cache and must find the store consistent.
        removeNode(oldest);
        delete object;
    }
}

ICacheObject* ReleasedObjectStore::takeByKey(const CacheLookupKey& key)
{
    if (m_nodeCount == 0) {
        return nullptr;
    }
    auto found = m_keyMap.find(key);
    if (found == m_keyMap.end()) {
        return nullptr;
    }
    const int index = found->second;
    ICacheObject* object = m_nodes[index].object;
    // From here the caller owns the object: the store neither finds nor deletes it any more.
    removeNode(index);
    return object;
}

void ReleasedObjectStore::clear()
{
    // The count and the oldest node are read afresh on each pass, as a destructor may have come
    // back to the cache.
    while (m_count > 0) {
        const int oldest = m_nodes[m_nodeCount].previous;
        ICacheObject* object = m_nodes[oldest].object;
        removeNode(oldest);
        delete object;
    }
}

std::vector<ICacheObject*> ReleasedObjectStore::getObjectsNewestFirst() const
{
    std::vector<ICacheObject*> objects;
    if (m_nodeCount == 0) {
        return objects;
    }
    for (int index = m_nodes[m_nodeCount].next; index != m_nodeCount; index = m_nodes[index].next) {
        objects.push_back(m_nodes[index].object);
    }
    return objects;
}

} // namespace Nerova
