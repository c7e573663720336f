/*
 * Gives a file stream over one system descriptor, with a small read-ahead buffer for short reads.
 * Methods that need the descriptor go through ensureOpen, which opens a deferring stream at first
 * use and throws for other streams that are closed. The stream's position is the descriptor's
 * offset minus the bytes read ahead and not yet taken, so write and any seek that reaches the
 * system first give those bytes back. The descriptor's offset is cached to spare system calls; a
 * negative value means unknown, and descriptorOffset then asks the system.
 */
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
    // A deferring open takes no descriptor yet but still reports a missing file here, whatever the
    // access flags. Other open errors surface at the first use.
    if (!hasFlags(flags, FileOpenFlags::Deferring)) {
        openNow();
    } else if (!FileSystem::exists(m_path.getCStr())) {
        NR_THROW(FileNotFoundException, NR_T("%s"), PathTraits::toHostForm(m_path.getCStr()).getCStr());
    }
}

// The path and flags stay, so a later call that needs the descriptor reopens a deferring stream at
// offset 0 and throws for any other.
void FileStream::close() noexcept
{
    Sys::HostFile::closeDescriptor(m_descriptor);
    m_descriptor = -1;
    m_descriptorOffset = 0;
    m_readAhead.reset();
    m_readAheadNext = m_readAheadEnd = 0;
}

void FileStream::openNow()
{
    if (m_descriptor >= 0) {
        NR_THROW(InvalidOperationException, "the file is open already");
    }
    m_descriptor = FileSystem::openFileDescriptor(m_path.getCStr(), m_flags);
    m_descriptorOffset = 0;
    if (m_descriptor < 0) {
        // Read before anything else runs, since the path conversion and the throws below may
        // change errno.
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

// A failed open leaves the descriptor negative, so the next call on a deferring stream tries
// again.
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

// A size the system cannot tell comes back as 0, the same as an empty file.
int64_t FileStream::getLength()
{
    ensureOpen();
    const int64_t size = Sys::HostFile::sizeOfDescriptor(m_descriptor);
    return size < 0 ? 0 : size;
}

int64_t FileStream::getPosition()
{
    ensureOpen();
    const int64_t position = descriptorOffset();
    // If a refill brought 100 bytes from the start of the file and 10 were taken, the descriptor
    // is at 100 and the position is 100 - 90 = 10.
    return position < 0 ? -1 : position - static_cast<int64_t>(m_readAheadEnd - m_readAheadNext);
}

int64_t FileStream::descriptorOffset() noexcept
{
    if (m_descriptorOffset < 0) {
        m_descriptorOffset = Sys::HostFile::seekDescriptor(m_descriptor, 0, SEEK_CUR);
    }
    return m_descriptorOffset;
}

size_t FileStream::readDescriptor(uint8_t* buffer, size_t byteCount) noexcept
{
    const size_t count = Sys::HostFile::readDescriptor(m_descriptor, buffer, byteCount);
    if (m_descriptorOffset >= 0) {
        m_descriptorOffset += static_cast<int64_t>(count);
    }
    return count;
}

size_t FileStream::read(void* buffer, size_t byteCount)
{
    ensureOpen();
    auto* out = static_cast<uint8_t*>(buffer);
    // Bytes already read ahead come first in file order; only the remainder needs the descriptor.
    const size_t taken = takeReadAhead(out, byteCount);
    const size_t left = byteCount - taken;
    if (left == 0) {
        return taken;
    }
    if (left >= ReadAheadSize) {
        return taken + readDescriptor(out + taken, left);
    }
    if (!m_readAhead) {
        m_readAhead.reset(new (MemoryFlag::Engine) uint8_t[ReadAheadSize]);
    }
    m_readAheadNext = 0;
    // One refill per call: if it brings fewer bytes than are left, the result is short, and at the
    // end of the file it may be 0.
    m_readAheadEnd = readDescriptor(m_readAhead.get(), ReadAheadSize);
    return taken + takeReadAhead(out + taken, left);
}

size_t FileStream::takeReadAhead(uint8_t* buffer, size_t byteCount) noexcept
{
    const size_t count = std::min(byteCount, m_readAheadEnd - m_readAheadNext);
    // Before the first refill there is no buffer to copy from; both indices are 0 then, so the
    // count is 0 as well.
    if (count > 0) {
        std::memcpy(buffer, m_readAhead.get() + m_readAheadNext, count);
        m_readAheadNext += count;
    }
    return count;
}

// Moves the descriptor back to the stream's position: at offset 100 with 90 bytes unread it steps
// back 90, to 10.
void FileStream::dropReadAhead() noexcept
{
    const size_t unread = m_readAheadEnd - m_readAheadNext;
    if (unread > 0) {
        m_descriptorOffset =
            Sys::HostFile::seekDescriptor(m_descriptor, -static_cast<int64_t>(unread), SEEK_CUR);
    }
    m_readAheadNext = m_readAheadEnd = 0;
}

void FileStream::write(const void* data, size_t byteCount)
{
    ensureOpen();
    // Without this the data would land after the bytes read ahead instead of at the stream's
    // position.
    dropReadAhead();
    const size_t written = Sys::HostFile::writeDescriptor(m_descriptor, data, byteCount);
    // Appending moves the descriptor to the end first, wherever it was.
    m_descriptorOffset = hasFlags(m_flags, FileOpenFlags::Append) || m_descriptorOffset < 0
        ? -1
        : m_descriptorOffset + static_cast<int64_t>(written);
    // The offset above already counts the part that was written, so the position stays right after
    // this throw.
    if (written < byteCount) {
        NR_THROW(InvalidOperationException, "%zu of %zu bytes written", written, byteCount);
    }
}

// Returns 0 on success and -1 on refusal, not the new position.
int64_t FileStream::seek(int64_t offset, SeekOrigin origin)
{
    ensureOpen();
    int64_t target = 0;
    if (origin != SeekOrigin::End) {
        // From the stream's position, not from the descriptor's, which is
        // ahead of it by what was read ahead. A point within what was read
        // ahead (a decoder stepping over a small chunk) needs no system call.
        const int64_t base = origin == SeekOrigin::Begin ? 0 : getPosition();
        // Refused before anything is changed: an unknown current position, a sum beyond 64 bits or
        // a point before the start.
        if (base < 0 || __builtin_add_overflow(base, offset, &target) || target < 0) {
            return -1;
        }
        const int64_t readAheadBegin = m_descriptorOffset - static_cast<int64_t>(m_readAheadEnd);
        if (m_readAheadEnd > 0 && m_descriptorOffset >= 0 && target >= readAheadBegin &&
            target <= m_descriptorOffset) {
            m_readAheadNext = static_cast<size_t>(target - readAheadBegin);
            return 0;
        }
    }
    // A seek the system refuses leaves the descriptor, and so the stream,
    // where it was.
    dropReadAhead();
    const int64_t point = origin == SeekOrigin::End
        ? Sys::HostFile::seekDescriptor(m_descriptor, offset, SEEK_END)
        : Sys::HostFile::seekDescriptor(m_descriptor, target, SEEK_SET);
    if (point < 0) {
        return -1;
    }
    m_descriptorOffset = point;
    return 0;
}

// Written bytes are not held back in this class, so there is nothing to push out; the call still
// opens a deferring stream or throws on a closed one.
void FileStream::flush() { ensureOpen(); }

} // namespace Nerova
