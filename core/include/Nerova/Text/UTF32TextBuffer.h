// An append buffer of UTF-32 units in machine order. Its storage grows by at
// least doubling and never shrinks; the owner reads the units directly.
#pragma once

#include <Nerova/Base/ByteBuffer.h>
#include <Nerova/Text/UnicodeUtils.h>

#include <cstddef>
#include <cstdint>

namespace Nerova {

class UTF32TextBuffer {
public:
    /// Used count 0, 512 bytes of storage.
    UTF32TextBuffer();
    ~UTF32TextBuffer();
    UTF32TextBuffer(const UTF32TextBuffer&) = delete;
    UTF32TextBuffer& operator=(const UTF32TextBuffer&) = delete;

    /// Appends the buffer's size / 4 units (nothing for fewer than 4 bytes).
    void append(const ByteBuffer& units);
    /// Appends `count` units.
    void append(const UTF32* units, size_t count);
    /// Used count 0; the storage stays.
    void clear() { m_used = 0; }

    const uint8_t* getData() const { return m_storage.getConstData(); }
    const UTF32* getUnits() const { return reinterpret_cast<const UTF32*>(m_storage.getConstData()); }
    /// Used bytes (units = used / 4).
    size_t getUsedByteCount() const { return m_used; }
    size_t getUnitCount() const { return m_used / 4; }
    /// Bytes of storage.
    size_t getCapacity() const { return m_storage.getSize(); }

private:
    void appendBytes(const void* units, size_t count);

    ByteBuffer m_storage;
    size_t m_used = 0;
};

} // namespace Nerova
