// A stream over memory, in one of three storages chosen at construction:
// - wrapped memory: the caller's bytes, read-only, neither copied nor freed;
//   the caller keeps them alive and unchanged while the stream lives;
// - an owned copy: the caller's bytes copied once, writable in place, fixed
//   in size;
// - growable storage: when no memory is given; starts empty, grows on write.
#pragma once

#include <Nerova/IO/Stream.h>

#include <vector>

namespace Nerova {

class MemoryStream : public Stream {
public:
    /// Growable storage.
    MemoryStream();
    /// `copy` makes an owned copy of `size` bytes at `data`; otherwise the
    /// bytes are wrapped. A null `data` without `copy` gives growable
    /// storage; a null `data` with `copy` and a size above 0 is refused
    /// (ArgumentException).
    MemoryStream(const void* data, size_t size, bool copy);
    ~MemoryStream() override;

    bool canRead() const override { return true; }
    /// False for wrapped memory.
    bool canWrite() const override;
    int64_t getLength() override;
    int64_t getPosition() override;
    size_t read(void* buffer, size_t byteCount) override;
    /// Wrapped memory: InvalidOperationException. An owned copy:
    /// ArgumentException when the write would pass its end (nothing is
    /// written). Growable storage grows to the end of the write.
    void write(const void* data, size_t byteCount) override;
    /// Clamped to [0, length]; returns the new position.
    int64_t seek(int64_t offset, SeekOrigin origin) override;
    void flush() override { }

    /// The bytes of the storage in use (tests and callers that hand the
    /// whole content on); valid until the next write.
    const void* getData() const noexcept;

private:
    size_t size() const noexcept;

    std::vector<uint8_t> m_growable;
    size_t m_position = 0;
    uint8_t* m_ownedCopy = nullptr;
    const uint8_t* m_wrapped = nullptr;
    size_t m_fixedSize = 0;
    bool m_ownsCopy = false;
};

} // namespace Nerova
