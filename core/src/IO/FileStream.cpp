#include <Nerova/IO/FileStream.h>

#include <Nerova/Base/Exception.h>
#include <Nerova/IO/FileSystem.h>
#include <Nerova/IO/PathTraits.h>

#include <NerovaSys/IO/HostFile.h>

#include <cerrno>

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
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

void FileStream::openNow()
{
    if (m_file) {
        NR_THROW(InvalidOperationException, "the file is open already");
    }
    m_file = FileSystem::openFile(m_path.getCStr(), m_flags);
    if (!m_file) {
        const int error = errno;
        if (error == EINVAL) {
            NR_THROW(ArgumentException, "no open mode for the flags 0x%X", static_cast<unsigned>(m_flags));
        }
        if (error == ENOMEM) {
            // No memory for the stream's buffer: the file is there.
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
    if (m_file) {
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
    // Written bytes still in the runtime's buffer belong to the length.
    if (canWrite()) {
        std::fflush(m_file);
    }
    return FileSystem::getFileSize(m_file);
}

int64_t FileStream::getPosition()
{
    ensureOpen();
    return Sys::HostFile::tell(m_file);
}

size_t FileStream::read(void* buffer, size_t byteCount)
{
    ensureOpen();
    return std::fread(buffer, 1, byteCount, m_file);
}

void FileStream::write(const void* data, size_t byteCount)
{
    ensureOpen();
    const size_t written = std::fwrite(data, 1, byteCount, m_file);
    if (written < byteCount) {
        NR_THROW(InvalidOperationException, "%zu of %zu bytes written", written, byteCount);
    }
}

int64_t FileStream::seek(int64_t offset, SeekOrigin origin)
{
    ensureOpen();
    return Sys::HostFile::seek(m_file, offset, static_cast<int>(origin));
}

void FileStream::flush()
{
    ensureOpen();
    std::fflush(m_file);
}

} // namespace Nerova
