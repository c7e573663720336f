// A read-only stream over one entry of an archive. Each stream has its own
// position; the archive serialises the file reads of all its streams.
#pragma once

#include <Nerova/IO/Stream.h>

#include <cstddef>
#include <cstdint>

namespace Nerova {

class Archive;

class ArchiveStream : public Stream {
public:
    /// Takes a reference to the archive.
    ArchiveStream(Archive* archive, int32_t dataOffset, int32_t dataSize);

    bool canRead() const override { return true; }
    bool canWrite() const override { return false; }
    int64_t getLength() override;
    int64_t getPosition() override { return m_position; }
    /// Up to the end of the entry; 0 at the end.
    size_t read(void* buffer, size_t byteCount) override;
    /// Archives are read-only: nothing is written.
    void write(const void* data, size_t byteCount) override;
    /// Moves within [0, data size] and returns the new position.
    int64_t seek(int64_t offset, SeekOrigin origin) override;
    void flush() override { }

protected:
    /// Releases the archive.
    ~ArchiveStream() override;

private:
    Archive* m_archive;
    int32_t m_dataOffset;
    int32_t m_dataSize;
    int64_t m_position = 0;
};

} // namespace Nerova
