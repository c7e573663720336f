/*
 * Presents one archive entry as a read-only stream with its own position; it holds a reference on
 * the archive, whose readData does the deciphering, so the archive outlives its streams.
 */
#include <Nerova/IO/ArchiveStream.h>

#include <Nerova/IO/Archive.h>
#include <Nerova/IO/FileSystem.h>

namespace Nerova {

ArchiveStream::ArchiveStream(Archive* archive, int32_t dataOffset, int32_t dataSize) :
    m_archive(archive), m_dataOffset(dataOffset), m_dataSize(dataSize)
{
    m_archive->addRef();
}

ArchiveStream::~ArchiveStream() { m_archive->release(); }

int64_t ArchiveStream::getLength() { return static_cast<int64_t>(static_cast<uint32_t>(m_dataSize)); }

size_t ArchiveStream::read(void* buffer, size_t byteCount)
{
    // The request is cut to what is left: at position 90 of 100 bytes, a read of 64 gives 10, and
    // a position at or past the end gives 0.
    const int64_t left = getLength() - m_position;
    if (left <= 0 || byteCount == 0) {
        return 0;
    }
    const size_t wanted = static_cast<uint64_t>(left) < byteCount ? static_cast<size_t>(left) : byteCount;
    const size_t copied = m_archive->readData(buffer, wanted, m_dataOffset, m_position);
    // Moved only after readData returns, so a throwing read leaves the position unchanged.
    m_position += static_cast<int64_t>(copied);
    if (m_position > getLength()) {
        m_position = getLength();
    }
    return copied;
}

void ArchiveStream::write(const void* /*data*/, size_t /*byteCount*/) { }

int64_t ArchiveStream::seek(int64_t offset, SeekOrigin origin)
{
    m_position = FileSystem::calcSeekPoint(m_position, getLength(), offset, origin);
    return m_position;
}

} // namespace Nerova
