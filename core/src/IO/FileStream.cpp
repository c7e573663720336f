#include <Nerova/IO/FileStream.h>

#include <Nerova/Base/Exception.h>
#include <Nerova/Base/Memory.h>
#include <Nerova/IO/FileSystem.h>
#include <Nerova/IO/PathTraits.h>

#include <NerovaSys/IO/HostFile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Nerova {

FileStream::FileStream() = default;

FileStream::FileStream(const TChar* path, FileOpenFlags flags) { open(path, flags); }

FileStream::~FileStream() { close(); }

void FileStream::open(const TChar* path, FileOpenFlags flags)
{
    close();
    m_path = path;
    m_flags = flags;
    if (!hasFlags(flags, FileOpenFlags::Deferring)) {
        openNow();
    } else if (!FileSystem::exists(m_path.getCStr())) {
        NR_THROW(FileNotFoundException, NR_T("%s"), PathTraits::toHostForm(m_path.getCStr()).getCStr());
    }
}

void FileStream::close() noexcept
{
    Sys::HostFile::closeDescriptor(m_descriptor);
    m_descriptor = -1;
    m_readAhead.reset();
    m_readAheadNext = m_readAheadEnd = 0;
}

void FileStream::openNow()
{
    if (m_descriptor >= 0) {
        NR_THROW(InvalidOperationException, "the file is open already");
    }
    m_descriptor = FileSystem::openFileDescriptor(m_path.getCStr(), m_flags);
    if (m_descriptor < 0) {
        const int error = errno;
        if (error == EINVAL) {
            NR_THROW(ArgumentException, "no open mode for the flags 0x%X", static_cast<unsigned>(m_flags));
        }
        if (error == ENOMEM) {
            // No memory for the system's record of it: the file is there.
            NR_THROW(OutOfMemoryException);
        }
        const String hostPath = PathTraits::toHostForm(m_path.getCStr());
        if (error == EMFILE || error == ENFILE) {
            // Every open file holds a descriptor: a process at its limit is
            // told so, not that the file is missing.
            NR_THROW(IOException, NR_T("%s\nno file descriptor is left to open it"), hostPath.getCStr());
        }
        NR_THROW(FileNotFoundException, NR_T("%s"), hostPath.getCStr());
    }
}

void FileStream::ensureOpen()
{
    if (m_descriptor >= 0) {
        return;
    }
    if (!hasFlags(m_flags, FileOpenFlags::Deferring)) {
        NR_THROW(InvalidOperationException, "the file stream is not open");
    }
    openNow();
}

bool FileStream::canRead() const { return hasFlags(m_flags, FileOpenFlags::Read); }

bool FileStream::canWrite() const { return hasFlags(m_flags, FileOpenFlags::Write); }

int64_t FileStream::getLength()
{
    ensureOpen();
    const int64_t size = Sys::HostFile::sizeOfDescriptor(m_descriptor);
    return size < 0 ? 0 : size;
}

int64_t FileStream::getPosition()
{
    ensureOpen();
    const int64_t position = Sys::HostFile::seekDescriptor(m_descriptor, 0, SEEK_CUR);
    return position < 0 ? -1 : position - static_cast<int64_t>(m_readAheadEnd - m_readAheadNext);
}

size_t FileStream::read(void* buffer, size_t byteCount)
{
    ensureOpen();
    auto* out = static_cast<uint8_t*>(buffer);
    const size_t taken = takeReadAhead(out, byteCount);
    const size_t left = byteCount - taken;
    if (left == 0) {
        return taken;
    }
    if (left >= ReadAheadSize) {
        return taken + Sys::HostFile::readDescriptor(m_descriptor, out + taken, left);
    }
    if (!m_readAhead) {
        m_readAhead.reset(new (MemoryFlag::Engine) uint8_t[ReadAheadSize]);
    }
    m_readAheadNext = 0;
    m_readAheadEnd = Sys::HostFile::readDescriptor(m_descriptor, m_readAhead.get(), ReadAheadSize);
    return taken + takeReadAhead(out + taken, left);
}

size_t FileStream::takeReadAhead(uint8_t* buffer, size_t byteCount) noexcept
{
    const size_t count = std::min(byteCount, m_readAheadEnd - m_readAheadNext);
    if (count > 0) {
        std::memcpy(buffer, m_readAhead.get() + m_readAheadNext, count);
        m_readAheadNext += count;
    }
    return count;
}

void FileStream::dropReadAhead() noexcept
{
    const size_t unread = m_readAheadEnd - m_readAheadNext;
    if (unread > 0) {
        Sys::HostFile::seekDescriptor(m_descriptor, -static_cast<int64_t>(unread), SEEK_CUR);
    }
    m_readAheadNext = m_readAheadEnd = 0;
}

void FileStream::write(const void* data, size_t byteCount)
{
    ensureOpen();
    dropReadAhead();
    const size_t written = Sys::HostFile::writeDescriptor(m_descriptor, data, byteCount);
    if (written < byteCount) {
        NR_THROW(InvalidOperationException, "%zu of %zu bytes written", written, byteCount);
    }
}

int64_t FileStream::seek(int64_t offset, SeekOrigin origin)
{
    ensureOpen();
    // From the stream's position, not from the file's, which is ahead of it
    // by what was read ahead.
    dropReadAhead();
    return Sys::HostFile::seekDescriptor(m_descriptor, offset, static_cast<int>(origin)) < 0 ? -1 : 0;
}

void FileStream::flush() { ensureOpen(); }

} // namespace Nerova
