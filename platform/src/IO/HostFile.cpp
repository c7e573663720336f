#include <NerovaSys/IO/HostFile.h>
#include <NerovaSys/IO/HostPath.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace Nerova::Sys::HostFile {
namespace {

// The stdio mode matching the descriptor's access. Creation and truncation
// are done by open(2) already, so "w" here never empties anything.
const char* streamMode(unsigned access) noexcept
{
    const bool read = access & Read;
    const bool write = access & Write;
    const bool append = access & Append;
    if (read && write) {
        return append ? "a+b" : "r+b";
    }
    if (write) {
        return append ? "ab" : "wb";
    }
    return "rb";
}

// Moves the bytes through read(2) or write(2), again after a signal, until
// all have moved, the file ends or the system fails the call. Returns the
// bytes moved.
template <typename Bytes, typename Call>
size_t moveAll(int descriptor, Bytes* bytes, size_t count, Call call)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t n = call(descriptor, bytes + done, count - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return done;
}

// Makes the reads of a descriptor opened without waiting wait again, as a
// regular file's do. False, with errno set, when the system refuses.
bool waitOnReads(int fd)
{
    const int status = ::fcntl(fd, F_GETFL);
    return status >= 0 && ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == 0;
}

} // namespace

FILE* open(std::string_view enginePath, unsigned access)
{
    const int fd = openDescriptor(enginePath, access);
    if (fd < 0) {
        return nullptr;
    }
    FILE* file = ::fdopen(fd, streamMode(access));
    if (!file) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

int openDescriptor(std::string_view enginePath, unsigned access)
{
    const bool read = access & Read;
    const bool write = access & Write;
    if (!read && !write) {
        errno = EINVAL;
        return -1;
    }
    int flags = O_CLOEXEC | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
    if (access & Append) {
        flags |= O_APPEND;
    }
    if (access & Truncate) {
        flags |= O_TRUNC;
    }
    if (access & Create) {
        flags |= O_CREAT;
    }
    // Opened without waiting: a reader's open of a FIFO waits for a writer,
    // for ever if none comes.
    if (!write) {
        flags |= O_NONBLOCK;
    }
    const std::string path = HostPath::resolve(enginePath);
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        return -1;
    }
    // A directory is not a file the engine can stream from.
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return -1;
    }
    // A regular file reads as files do. Anything else (a FIFO, a terminal,
    // another device) stays without waiting: its reads give what is there,
    // so one that nobody writes to reads as empty, and the load fails as
    // for a file that holds no audio, instead of holding its thread.
    if (!write && S_ISREG(info.st_mode) && !waitOnReads(fd)) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

int openRegularFile(const std::string& hostPath)
{
    // Looked at before it is opened, so that a FIFO is not even opened (a
    // reader's open waits for a writer, for ever if none comes, and lets go
    // a writer waiting on it); then the open file itself decides, in case
    // the name was replaced in between. A device is no file either: it may
    // never end, or never answer.
    struct stat info { };
    if (::stat(hostPath.c_str(), &info) != 0) {
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : ENXIO;
        return -1;
    }
    const int fd = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !waitOnReads(fd)) {
        ::close(fd);
        errno = ENXIO;
        return -1;
    }
    return fd;
}

size_t readDescriptor(int descriptor, void* buffer, size_t count)
{
    return moveAll(descriptor, static_cast<char*>(buffer), count, ::read);
}

size_t writeDescriptor(int descriptor, const void* data, size_t count)
{
    return moveAll(descriptor, static_cast<const char*>(data), count, ::write);
}

int64_t seekDescriptor(int descriptor, int64_t offset, int origin)
{
    return static_cast<int64_t>(::lseek(descriptor, static_cast<off_t>(offset), origin));
}

int64_t sizeOfDescriptor(int descriptor)
{
    struct stat info;
    if (descriptor < 0 || ::fstat(descriptor, &info) != 0) {
        return -1;
    }
    return static_cast<int64_t>(info.st_size);
}

void closeDescriptor(int descriptor)
{
    if (descriptor >= 0) {
        ::close(descriptor);
    }
}

bool isFile(std::string_view enginePath)
{
    struct stat info;
    const std::string path = HostPath::resolve(enginePath);
    // Symbolic links are followed, and whatever is not a directory counts, devices and pipes
    // included.
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

int64_t size(FILE* file) { return sizeOfDescriptor(file ? ::fileno(file) : -1); }

int seek(FILE* file, int64_t offset, int origin)
{
    return ::fseeko(file, static_cast<off_t>(offset), origin) == 0 ? 0 : -1;
}

int64_t tell(FILE* file) { return static_cast<int64_t>(::ftello(file)); }

bool currentDirectory(std::string& out)
{
    std::vector<char> buffer(256);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size())) {
            out.assign(buffer.data());
            return true;
        }
        // ERANGE only means that the buffer is too small: 256 bytes become 512, then 1024.
        if (errno != ERANGE) {
            out.clear();
            return false;
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace Nerova::Sys::HostFile
