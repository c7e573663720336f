/*
 * Turns the library's paths and open flags into what the host file layer takes: a UTF-8 path and a
 * set of access bits. Both open functions share accessAndHostPath, which rejects bad input with
 * errno EINVAL before the system is asked, and FileStream relies on that errno to choose its
 * exception. The remaining functions answer questions about files, seek points and the current
 * directory, and report failure through plain values rather than exceptions of their own.
 */
#include <Nerova/IO/FileSystem.h>

#include <NerovaSys/IO/HostFile.h>
#include <NerovaSys/Text/CodePage.h>

#include <cerrno>
#include <string>

namespace Nerova::FileSystem {
namespace {

// The access bits of each valid flag combination; 0 for the others.
unsigned accessFor(FileOpenFlags flags) noexcept
{
    using namespace Sys::HostFile;
    const bool read = hasFlags(flags, FileOpenFlags::Read);
    const bool write = hasFlags(flags, FileOpenFlags::Write);
    const bool append = hasFlags(flags, FileOpenFlags::Append);
    const bool truncate = hasFlags(flags, FileOpenFlags::Truncate);
    if (read && write) {
        // Append wins over Truncate when both are given, so the existing content is kept.
        if (append) {
            return Read | Write | Append | Create;
        }
        // Reading and writing without Append or Truncate does not ask for creation, unlike writing
        // alone.
        return truncate ? Read | Write | Truncate | Create : Read | Write;
    }
    if (write) {
        if (append) {
            return Write | Append | Create;
        }
        // Without Truncate the file is written in place: whatever is not
        // overwritten stays.
        return truncate ? Write | Truncate | Create : Write | Create;
    }
    // Append and Truncate need Write: Read with Truncate, for example, falls through to 0 and is
    // refused.
    if (read && !append && !truncate) {
        return Read;
    }
    return 0;
}

// What opening the file takes: false, with errno EINVAL, for flags that name
// no mode or a path that does not convert.
bool accessAndHostPath(const TChar* path, FileOpenFlags flags, unsigned& access, std::string& hostPath)
{
    access = accessFor(flags);
    // The null test is needed here because toSystemText accepts null and gives an empty text for
    // it.
    if (access == 0 || !path || !toSystemText(path, hostPath)) {
        errno = EINVAL;
        return false;
    }
    return true;
}

} // namespace

bool toSystemText(const TChar* text, std::string& out)
{
    out.clear();
    if (!text) {
        return true;
    }
#if NEROVA_UNICODE
    return Sys::CodePage::fromUtf16(65001, text, std::char_traits<char16_t>::length(text), out);
#else
    // The narrow text is UTF-8 already and is copied without a check; other code pages go through
    // UTF-16 below.
    if (Sys::ansiCodePage() == 65001) {
        out = text;
        return true;
    }
    StringW wide;
    wide.assignFromNarrow(text);
    return Sys::CodePage::fromUtf16(65001, wide.getCStr(), static_cast<size_t>(wide.getLength()), out);
#endif
}

// A null path or one that does not convert counts as not existing.
bool exists(const TChar* path)
{
    std::string hostPath;
    return path && toSystemText(path, hostPath) && Sys::HostFile::isFile(hostPath);
}

int64_t getFileSize(FILE* file)
{
    const int64_t size = Sys::HostFile::size(file);
    return size < 0 ? 0 : size;
}

// Clamps to 0..length, where FileStream::seek refuses a negative point instead. With current 10
// and length 100, an offset of -30 gives 0 and one of 200 gives 100.
int64_t calcSeekPoint(int64_t current, int64_t length, int64_t offset, SeekOrigin origin) noexcept
{
    int64_t base = 0;
    if (origin == SeekOrigin::Current) {
        base = current;
    } else if (origin == SeekOrigin::End) {
        base = length;
    }
    int64_t point = 0;
    if (__builtin_add_overflow(base, offset, &point)) {
        // Only a huge offset overflows; it lands on the nearer bound.
        return offset < 0 ? 0 : length;
    }
    if (point < 0) {
        return 0;
    }
    return point > length ? length : point;
}

// An empty string means the directory could not be read or converted.
String getCurrentDirectory()
{
    std::string utf8;
    if (!Sys::HostFile::currentDirectory(utf8)) {
        return String();
    }
    std::u16string wide;
    if (!Sys::CodePage::toUtf16(65001, utf8.data(), utf8.size(), wide)) {
        return String();
    }
    String directory;
#if NEROVA_UNICODE
    directory.assignCStr(wide.c_str(), static_cast<int>(wide.size()));
#else
    directory.assignFromWide(wide.c_str(), static_cast<int>(wide.size()));
#endif
    return directory;
}

FILE* openFile(const TChar* path, FileOpenFlags flags)
{
    unsigned access = 0;
    std::string hostPath;
    return accessAndHostPath(path, flags, access, hostPath) ? Sys::HostFile::open(hostPath, access) : nullptr;
}

// On -1 errno is EINVAL if the flags or path were refused here. The caller owns the descriptor,
// which FileStream gives back in close.
int openFileDescriptor(const TChar* path, FileOpenFlags flags)
{
    unsigned access = 0;
    std::string hostPath;
    return accessAndHostPath(path, flags, access, hostPath) ? Sys::HostFile::openDescriptor(hostPath, access)
                                                            : -1;
}

} // namespace Nerova::FileSystem
