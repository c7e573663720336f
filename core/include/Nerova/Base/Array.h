// A copy-on-write array shared by value. Copies share one core; every
// operation that changes the items (or hands out a writable element) first
// gives the array a private core when another holder exists.
//
// The count of a core is a plain integer: one array value (and the copies
// made from it) is used by one thread at a time or under its owner's mutex.
// The shared empty core of each element type is reached from every thread,
// so its count is never touched: it is recognised by identity instead.
#pragma once

#include <Nerova/Base/Memory.h>

#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace Nerova {

namespace ArrayErrors {
/// Index or insert position out of range: OutOfRangeException.
[[noreturn]] void throwOutOfRange(const char* file, int line);
/// First item of an empty array: InvalidOperationException.
[[noreturn]] void throwEmpty(const char* file, int line);
} // namespace ArrayErrors

template <typename T>
struct ArrayCore {
    int32_t referenceCount = 1;
    std::vector<T> items;
};

template <typename T>
class Array {
public:
    Array() noexcept : m_core(emptyCore()) { }

    Array(const Array& other) noexcept : m_core(other.m_core) { addRef(m_core); }

    Array(Array&& other) noexcept : m_core(std::exchange(other.m_core, emptyCore())) { }

    ~Array() { release(m_core); }

    Array& operator=(const Array& other) noexcept
    {
        if (m_core != other.m_core) {
            addRef(other.m_core);
            release(m_core);
            m_core = other.m_core;
        }
        return *this;
    }

    Array& operator=(Array&& other) noexcept
    {
        if (this != &other) {
            release(m_core);
            m_core = std::exchange(other.m_core, emptyCore());
        }
        return *this;
    }

    int getCount() const noexcept { return static_cast<int>(m_core->items.size()); }
    bool isEmpty() const noexcept { return m_core->items.empty(); }

    /// Throws OutOfRangeException when `index` is not in [0, count).
    void checkOutOfRange(int index) const
    {
        if (index < 0 || index >= getCount()) {
            ArrayErrors::throwOutOfRange(__FILE__, __LINE__);
        }
    }

    const T& operator[](int index) const
    {
        checkOutOfRange(index);
        return m_core->items[static_cast<size_t>(index)];
    }

    /// Writable access: checks the index first, then detaches.
    T& operator[](int index)
    {
        checkOutOfRange(index);
        detach();
        return m_core->items[static_cast<size_t>(index)];
    }

    const T& getAt(int index) const { return (*this)[index]; }
    void setAt(int index, const T& value) { (*this)[index] = value; }

    /// The first item; InvalidOperationException when the array is empty.
    const T& getFirst() const
    {
        if (isEmpty()) {
            ArrayErrors::throwEmpty(__FILE__, __LINE__);
        }
        return m_core->items.front();
    }

    void add(const T& value)
    {
        // `value` may be an item of this array: a shared core it lives in
        // stays alive with its other holders, and the vector copes with an
        // item of its own.
        detach();
        m_core->items.push_back(value);
    }

    /// Inserts before `index`; an index equal to the count appends.
    void insert(int index, const T& value)
    {
        if (index < 0 || index > getCount()) {
            ArrayErrors::throwOutOfRange(__FILE__, __LINE__);
        }
        detach();
        m_core->items.insert(m_core->items.begin() + index, value);
    }

    /// Removes the first item equal to `value`; true when one was removed.
    bool remove(const T& value)
    {
        detach();
        auto& items = m_core->items;
        for (auto it = items.begin(); it != items.end(); ++it) {
            if (*it == value) {
                items.erase(it);
                return true;
            }
        }
        return false;
    }

    /// Removes the item at `index` (OutOfRangeException outside [0, count)).
    void removeAt(int index)
    {
        checkOutOfRange(index);
        detach();
        m_core->items.erase(m_core->items.begin() + index);
    }

    /// Keeps the items for which `keep` holds, in their order, and hands
    /// each of the others to `drop` once it is off the array, so the array
    /// never lists an item being dropped. One pass over the items, where
    /// removing them one by one from the middle would move the rest each
    /// time.
    template <typename Keep, typename Drop>
    void removeUnless(Keep keep, Drop drop)
    {
        detach();
        auto& items = m_core->items;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (keep(items[i])) {
                std::swap(items[kept++], items[i]);
            }
        }
        while (items.size() > kept) {
            T item = items.back();
            items.pop_back();
            drop(item);
        }
    }

    void clear()
    {
        if (isEmpty()) {
            return;
        }
        release(m_core);
        m_core = emptyCore();
    }

    /// Gives this array a private core when another holder shares it.
    void detach()
    {
        if (m_core == emptyCore() || m_core->referenceCount > 1) {
            auto* core = new (MemoryFlag::Engine) ArrayCore<T>{1, m_core->items};
            release(m_core);
            m_core = core;
        }
    }

    /// Read-only iteration over the items.
    typename std::vector<T>::const_iterator begin() const noexcept { return m_core->items.begin(); }
    typename std::vector<T>::const_iterator end() const noexcept { return m_core->items.end(); }

    /// True when both arrays share one core (for tests and diagnostics).
    bool sharesCoreWith(const Array& other) const noexcept { return m_core == other.m_core; }

private:
    static ArrayCore<T>* emptyCore() noexcept
    {
        // Never freed, and its count never changes: it is shared by every
        // thread's empty arrays.
        // An empty vector allocates nothing, so building it in static
        // storage cannot fail.
        alignas(ArrayCore<T>) static unsigned char storage[sizeof(ArrayCore<T>)];
        static ArrayCore<T>* const core = ::new (static_cast<void*>(storage)) ArrayCore<T>{100, {}};
        return core;
    }

    static void addRef(ArrayCore<T>* core) noexcept
    {
        if (core != emptyCore()) {
            ++core->referenceCount;
        }
    }

    static void release(ArrayCore<T>* core) noexcept
    {
        if (core != emptyCore() && --core->referenceCount <= 0) {
            delete core;
        }
    }

    ArrayCore<T>* m_core;
};

} // namespace Nerova
