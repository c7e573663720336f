// The objects built while the library loads: type records, property and
// routed-event descriptors, metadata, names and the shared brushes. One
// ordered routine builds them all into their static storage and the registry
// remembers each one, so that exit destroys them in exactly the reverse
// order and readers (tests, diagnostics) can walk them in load order.
#pragma once

#include <Nerova/Base/Exception.h>

#include <new>
#include <utility>

namespace Nerova {

/// Static storage for one load-time object. Its address is fixed before the
/// object is built, so records may link to one another in any order.
template <typename T>
class LoadTimeStorage {
public:
    T* get() noexcept { return reinterpret_cast<T*>(m_bytes); }

private:
    alignas(T) unsigned char m_bytes[sizeof(T)];
};

/// What a load-time object is.
enum class LoadTimeKind : int {
    TypeRecord,
    Name,
    Property,
    Metadata,
    AttachedProperty,
    RoutedEvent,
    Brush,
};

class LoadTimeRegistry {
public:
    struct Entry {
        LoadTimeKind kind;
        void* object;
        void (*destroy)(void* object) noexcept;
    };

    /// More than every registration of the library takes.
    static constexpr int Capacity = 512;

    constexpr LoadTimeRegistry() = default;
    LoadTimeRegistry(const LoadTimeRegistry&) = delete;
    LoadTimeRegistry& operator=(const LoadTimeRegistry&) = delete;

    /// Builds the object in its storage and remembers it for destruction.
    template <typename T, typename... Args>
    T* build(LoadTimeStorage<T>& storage, LoadTimeKind kind, Args&&... args)
    {
        Verify(m_count < Capacity, __FILE__, __LINE__);
        T* object = ::new (static_cast<void*>(storage.get())) T(std::forward<Args>(args)...);
        m_entries[m_count++] = Entry{kind, object, &destroyObject<T>};
        return object;
    }

    /// Destroys every object built, the last one first.
    void destroyAll() noexcept
    {
        while (m_count > 0) {
            const Entry& entry = m_entries[--m_count];
            entry.destroy(entry.object);
        }
    }

    int getCount() const { return m_count; }
    const Entry& getEntry(int index) const { return m_entries[index]; }

    /// The registry the library's load-time registrations fill; filled from
    /// the end of loading to process exit.
    static const LoadTimeRegistry& getLoaded();
    /// True once the library's load-time objects are built: when memory ran
    /// out while the library loaded, they are built now. Every application
    /// asks before it starts.
    static bool ensureLoaded() noexcept;

private:
    template <typename T>
    static void destroyObject(void* object) noexcept
    {
        static_cast<T*>(object)->~T();
    }

    Entry m_entries[Capacity]{};
    int m_count = 0;
};

} // namespace Nerova
