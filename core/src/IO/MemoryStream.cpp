/*
 * Serves a stream from memory in one of three modes, fixed at construction: a private copy of
 * constant size, a read-only view of the caller's memory, or a buffer that grows with writes.
 * Reads and seeks work alike in all three through size and getData, while write treats each mode
 * separately. One position is shared by reading and writing.
 */
#include <Nerova/IO/MemoryStream.h>

#include <Nerova/Base/Exception.h>
#include <Nerova/Base/Memory.h>
#include <Nerova/IO/FileSystem.h>

#include <cstring>

namespace Nerova {

MemoryStream::MemoryStream() = default;

MemoryStream::MemoryStream(const void* data, size_t size, bool copy)
{
    if (copy) {
        if (!data && size > 0) {
            NR_THROW(ArgumentException, "no memory to copy %zu bytes from", size);
        }
        // An empty copy still gets one byte, and m_ownsCopy, not the size, marks the mode and
        // makes the destructor free it.
        m_ownedCopy = static_cast<uint8_t*>(::operator new[](size == 0 ? 1 : size, MemoryFlag::Engine));
        if (size > 0) {
            std::memcpy(m_ownedCopy, data, size);
        }
        m_fixedSize = size;
        m_ownsCopy = true;
    } else if (data) {
        // Only the pointer is kept, so the caller's memory must outlive the stream. Null data
        // without copy leaves the stream in the growing mode, and the size is ignored.
        m_wrapped = static_cast<const uint8_t*>(data);
        m_fixedSize = size;
    }
}

MemoryStream::~MemoryStream()
{
    if (m_ownsCopy) {
        ::operator delete[](m_ownedCopy);
    }
}

bool MemoryStream::canWrite() const { return m_wrapped == nullptr; }

size_t MemoryStream::size() const noexcept
{
    return m_ownsCopy || m_wrapped ? m_fixedSize : m_growable.size();
}

const void* MemoryStream::getData() const noexcept
{
    if (m_ownsCopy) {
        return m_ownedCopy;
    }
    return m_wrapped ? static_cast<const void*>(m_wrapped) : static_cast<const void*>(m_growable.data());
}

int64_t MemoryStream::getLength() { return static_cast<int64_t>(size()); }

int64_t MemoryStream::getPosition() { return static_cast<int64_t>(m_position); }

size_t MemoryStream::read(void* buffer, size_t byteCount)
{
    const size_t length = size();
    // At or past the end nothing is available, so read returns 0 and leaves the position alone.
    const size_t available = m_position < length ? length - m_position : 0;
    const size_t count = byteCount < available ? byteCount : available;
    if (count > 0) {
        std::memcpy(buffer, static_cast<const uint8_t*>(getData()) + m_position, count);
        m_position += count;
    }
    return count;
}

void MemoryStream::write(const void* data, size_t byteCount)
{
    if (m_wrapped) {
        NR_THROW(InvalidOperationException, "the stream wraps read-only memory");
    }
    if (m_ownsCopy) {
        // Subtracting from the size avoids a sum that could wrap. With a size of 10, a write of 4
        // bytes at 7 fails because 7 > 6; nothing is written in part.
        if (byteCount > m_fixedSize || m_position > m_fixedSize - byteCount) {
            NR_THROW(ArgumentException, "a write of %zu bytes at %zu passes the end of %zu bytes", byteCount,
                m_position, m_fixedSize);
        }
        if (byteCount > 0) {
            std::memcpy(m_ownedCopy + m_position, data, byteCount);
        }
        m_position += byteCount;
        return;
    }
    if (byteCount == 0) {
        return;
    }
    const size_t end = m_position + byteCount;
    // An unsigned sum smaller than its first operand has wrapped around.
    if (end < m_position) {
        NR_THROW(
            ArgumentException, "a write of %zu bytes at %zu passes the end of memory", byteCount, m_position);
    }
    // The buffer grows only when the write passes its end; overwriting in the middle keeps the
    // size and the bytes behind.
    if (end > m_growable.size()) {
        try {
            m_growable.resize(end);
        } catch (const std::bad_alloc&) {
            NR_THROW(OutOfMemoryException);
        }
    }
    std::memcpy(m_growable.data() + m_position, data, byteCount);
    m_position = end;
}

int64_t MemoryStream::seek(int64_t offset, SeekOrigin origin)
{
    // The target is clamped to between 0 and the length, so a seek cannot open a gap before the
    // next write.
    m_position = static_cast<size_t>(
        FileSystem::calcSeekPoint(static_cast<int64_t>(m_position), getLength(), offset, origin));
    return static_cast<int64_t>(m_position);
}

} // namespace Nerova
