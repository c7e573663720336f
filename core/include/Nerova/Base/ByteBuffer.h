// A copy-on-write block of bytes shared by value. Copies share one core and
// count it with a plain integer (one buffer value is used by one thread at a
// time); a writer detaches first. A buffer can also wrap memory that belongs
// to its caller, which it never frees.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Nerova {

struct ByteBufferCore {
    uint8_t* data;
    int32_t referenceCount;
    /// The data belongs to somebody else and is never freed by the buffer.
    bool external;
};

class ByteBuffer {
public:
    /// Empty buffer on the shared static empty core.
    ByteBuffer() noexcept;
    /// Empty, then resize(size, zeroClear).
    explicit ByteBuffer(size_t size, bool zeroClear = false);
    /// Shares the other buffer's core.
    ByteBuffer(const ByteBuffer& other) noexcept;
    ByteBuffer(ByteBuffer&& other) noexcept;
    virtual ~ByteBuffer();

    ByteBuffer& operator=(const ByteBuffer& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;

    /// A new owned block of exactly `size` bytes (none for 0), zeroed on
    /// request; the old contents are dropped.
    void alloc(size_t size, bool zeroClear = false);
    /// Wraps the caller's memory; the caller keeps ownership.
    void attach(void* data, size_t size);
    /// Changes the size, keeping min(old, new) bytes. Grows into a new block
    /// when the capacity is too small or another copy shares the core;
    /// within the capacity only the size changes and nothing is cleared.
    void resize(size_t size, bool zeroClear = false);
    /// Copies `length` bytes into the buffer at `offset`; ArgumentException
    /// when the range does not lie within the size.
    void copy(size_t offset, const void* data, size_t length);
    /// Writable byte; ArgumentException when `index` is not below the size.
    uint8_t& operator[](size_t index);
    /// Drops the contents; the buffer stays usable and empty.
    void free() noexcept;

    /// Writable data (detaches first).
    uint8_t* getData();
    /// Read-only data (no detach).
    const uint8_t* getConstData() const noexcept { return m_core->data; }
    size_t getSize() const noexcept { return m_size; }
    size_t getCapacity() const noexcept { return m_capacity; }
    bool isEmpty() const noexcept { return m_size == 0; }

    /// True when both buffers share one core (for tests and diagnostics).
    bool sharesCoreWith(const ByteBuffer& other) const noexcept { return m_core == other.m_core; }

private:
    void detach();
    static ByteBufferCore* emptyCore() noexcept;
    static void addRef(ByteBufferCore* core) noexcept;
    static void release(ByteBufferCore* core) noexcept;
    static ByteBufferCore* newOwnedCore(size_t size);

    ByteBufferCore* m_core;
    uint32_t m_capacity;
    uint32_t m_size;
};

} // namespace Nerova
