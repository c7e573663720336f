/*
 * Implements a byte buffer whose copies share one reference-counted block until one of them needs
 * to write. Size and capacity live in each buffer, while the block's core holds only the data
 * pointer, the count and whether the memory is external. Writing paths call detach() first, which
 * gives the buffer a private block when others share it. Empty buffers all point at one static
 * core, so the core pointer is never null.
 */
#include <Nerova/Base/ByteBuffer.h>

#include <Nerova/Base/Exception.h>
#include <Nerova/Base/Memory.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace Nerova {

namespace {

// Sizes are kept in 32 bits.
uint32_t checkedSize(size_t size)
{
    // Checked before narrowing: 4294967296 would otherwise become 0 and pass for an empty buffer.
    if (size > std::numeric_limits<uint32_t>::max()) {
        NR_THROW(ArgumentException, "Buffer size %llu is too large.", static_cast<unsigned long long>(size));
    }
    return static_cast<uint32_t>(size);
}

} // namespace

ByteBufferCore* ByteBuffer::emptyCore() noexcept
{
    // Shared by every empty buffer of every thread and never freed; its
    // count is never touched (it is recognised by identity), so threads
    // sharing it do not race.
    static uint8_t emptyByte = 0;
    static ByteBufferCore core{&emptyByte, 1, true};
    return &core;
}

void ByteBuffer::addRef(ByteBufferCore* core) noexcept
{
    if (core != emptyCore()) {
        ++core->referenceCount;
    }
}

void ByteBuffer::release(ByteBufferCore* core) noexcept
{
    // The identity test comes first, so the short circuit keeps the shared core's count from being
    // decremented.
    if (core == emptyCore() || --core->referenceCount > 0) {
        return;
    }
    // External memory stays with whoever attached it; only the core record is deleted.
    if (!core->external) {
        delete[] core->data;
    }
    delete core;
}

ByteBufferCore* ByteBuffer::newOwnedCore(size_t size)
{
    uint8_t* data = new (MemoryFlag::Engine) uint8_t[size];
    // Two allocations are made, so the data must be freed here if the core cannot be allocated.
    try {
        return new (MemoryFlag::Engine) ByteBufferCore{data, 1, false};
    } catch (...) {
        delete[] data;
        throw;
    }
}

ByteBuffer::ByteBuffer() noexcept : m_core(emptyCore()), m_capacity(0), m_size(0) { }

// Delegating first gives resize() a valid empty core to start from.
ByteBuffer::ByteBuffer(size_t size, bool zeroClear) : ByteBuffer() { resize(size, zeroClear); }

ByteBuffer::ByteBuffer(const ByteBuffer& other) noexcept :
    m_core(other.m_core), m_capacity(other.m_capacity), m_size(other.m_size)
{
    addRef(m_core);
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept :
    m_core(other.m_core), m_capacity(other.m_capacity), m_size(other.m_size)
{
    other.m_core = emptyCore();
    other.m_capacity = 0;
    other.m_size = 0;
}

ByteBuffer::~ByteBuffer() { free(); }

ByteBuffer& ByteBuffer::operator=(const ByteBuffer& other) noexcept
{
    // Adding before releasing keeps self-assignment sound: a count of 1 goes to 2 and back, never
    // to 0.
    addRef(other.m_core);
    release(m_core);
    m_core = other.m_core;
    m_capacity = other.m_capacity;
    m_size = other.m_size;
    return *this;
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept
{
    if (this != &other) {
        release(m_core);
        m_core = other.m_core;
        m_capacity = other.m_capacity;
        m_size = other.m_size;
        other.m_core = emptyCore();
        other.m_capacity = 0;
        other.m_size = 0;
    }
    return *this;
}

void ByteBuffer::alloc(size_t size, bool zeroClear)
{
    const uint32_t newSize = checkedSize(size);
    // Allocate before letting go, so a failure leaves the buffer as it was.
    ByteBufferCore* core = newSize == 0 ? emptyCore() : newOwnedCore(newSize);
    if (zeroClear && newSize != 0) {
        std::memset(core->data, 0, newSize);
    }
    release(m_core);
    m_core = core;
    m_capacity = newSize;
    m_size = newSize;
}

void ByteBuffer::attach(void* data, size_t size)
{
    const uint32_t newSize = checkedSize(size);
    // Marked external, so the caller must keep the memory alive while any buffer shares this core.
    auto* core = new (MemoryFlag::Engine) ByteBufferCore{static_cast<uint8_t*>(data), 1, true};
    release(m_core);
    m_core = core;
    m_capacity = newSize;
    m_size = newSize;
}

void ByteBuffer::resize(size_t size, bool zeroClear)
{
    if (m_core == emptyCore()) {
        alloc(size, zeroClear);
        return;
    }
    const uint32_t newSize = checkedSize(size);
    // A shared block is replaced even when shrinking, and growth is exact, with no spare capacity.
    if (m_capacity < newSize || m_core->referenceCount > 1) {
        ByteBufferCore* core = newSize == 0 ? emptyCore() : newOwnedCore(newSize);
        if (newSize != 0) {
            if (zeroClear) {
                std::memset(core->data, 0, newSize);
            }
            // Growing from 4 to 10 bytes copies 4; the other 6 are zero only if zeroClear was set.
            std::memcpy(core->data, m_core->data, std::min(m_size, newSize));
        }
        release(m_core);
        m_core = core;
        m_capacity = newSize;
        m_size = newSize;
        return;
    }
    // Enough room and nobody else sees the block: only the size changes.
    // The bytes beyond the old size keep what the block held.
    m_size = newSize;
}

void ByteBuffer::copy(size_t offset, const void* data, size_t length)
{
    // Written so that no sum can wrap around.
    if (length > m_size || offset > m_size - length) {
        NR_THROW(ArgumentException, "Range at %llu of %llu bytes exceeds the buffer size %u.",
            static_cast<unsigned long long>(offset), static_cast<unsigned long long>(length), m_size);
    }
    if (length == 0) {
        return;
    }
    detach();
    // memmove, because the source may overlap the target range.
    std::memmove(m_core->data + offset, data, length);
}

uint8_t& ByteBuffer::operator[](size_t index)
{
    if (index >= m_size) {
        NR_THROW(ArgumentException, "Index %llu is not below the buffer size %u.",
            static_cast<unsigned long long>(index), m_size);
    }
    // Even a read through this operator detaches. The reference goes stale once the block is
    // replaced.
    detach();
    return m_core->data[index];
}

void ByteBuffer::free() noexcept
{
    release(m_core);
    m_core = emptyCore();
    m_capacity = 0;
    m_size = 0;
}

uint8_t* ByteBuffer::getData()
{
    detach();
    return m_core->data;
}

void ByteBuffer::detach()
{
    if (m_core == emptyCore() || m_core->referenceCount <= 1) {
        return;
    }
    // Allocates the full capacity so m_capacity stays true, but copies only the bytes in use. A
    // failed allocation leaves the buffer still sharing.
    ByteBufferCore* core = newOwnedCore(m_capacity);
    std::memcpy(core->data, m_core->data, m_size);
    release(m_core);
    m_core = core;
}

} // namespace Nerova
