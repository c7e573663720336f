// The engine's byte stream: readable, writable and seekable, with 64-bit
// lengths and positions. A read returns fewer bytes than asked (down to 0)
// at the end of the data; callers detect the end that way, never by an
// exception.
#pragma once

#include <Nerova/Base/RefObject.h>

#include <cstddef>
#include <cstdint>

namespace Nerova {

/// The C runtime's seek origins, with their values.
enum class SeekOrigin : int {
    Begin = 0,
    Current = 1,
    End = 2,
};

/// A stream is used by one thread at a time; nothing in it is synchronised.
class Stream : public RefObject {
public:
    virtual bool canRead() const = 0;
    virtual bool canWrite() const = 0;
    virtual int64_t getLength() = 0;
    virtual int64_t getPosition() = 0;
    /// Reads up to `byteCount` bytes; returns how many were read.
    virtual size_t read(void* buffer, size_t byteCount) = 0;
    virtual void write(const void* data, size_t byteCount) = 0;
    /// What the result means depends on the stream: memory and archive
    /// streams return the new position, a file stream the runtime's status.
    virtual int64_t seek(int64_t offset, SeekOrigin origin) = 0;
    virtual void flush() = 0;
};

} // namespace Nerova
