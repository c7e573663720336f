// The file operations the engine makes, through one boundary: paths are
// engine paths in UTF-8 (see HostPath.h), positions are 64-bit, and files
// are closed on exec so a host's child processes never inherit them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace Nerova::Sys::HostFile {

/// Access bits of open.
enum OpenAccess : unsigned {
    Read = 0x1,
    Write = 0x2,
    /// Every write goes to the end.
    Append = 0x4,
    /// An existing file is emptied.
    Truncate = 0x8,
    /// A missing file is created.
    Create = 0x10,
};

/// Opens the file for the given access bits (Read and/or Write required).
/// Returns null with errno set when the system refuses it.
FILE* open(std::string_view enginePath, unsigned access);

/// Opens the file as open() does, as a bare descriptor: -1 with errno set
/// when the system refuses it. The C library keeps every runtime stream in
/// one list that closing a stream walks, so where many files stay open at
/// once (one for each sound alive) closing each would cost time that grows
/// with their number; a descriptor closes in constant time.
/// A directory is refused (EISDIR). Opened for reading alone, what is not a
/// regular file (a FIFO, a device) is opened and read without ever waiting.
int openDescriptor(std::string_view enginePath, unsigned access);
/// Opens a regular file on disk (a path the system takes as it stands) for
/// reading: a FIFO is never opened, and a directory (EISDIR), FIFO or device
/// (ENXIO) is refused like a file that is not there. -1 with errno set.
int openRegularFile(const std::string& hostPath);
/// Reads up to `count` bytes: fewer only at the end of the file or when
/// the system fails the read. Returns the bytes read.
size_t readDescriptor(int descriptor, void* buffer, size_t count);
/// Writes the `count` bytes, fewer only when the system refuses the rest.
/// Returns the bytes written.
size_t writeDescriptor(int descriptor, const void* data, size_t count);
/// The 64-bit seek (origin SEEK_SET, SEEK_CUR or SEEK_END): the new
/// position, or -1.
int64_t seekDescriptor(int descriptor, int64_t offset, int origin);
/// The size of the open file, or -1 when it cannot be told.
int64_t sizeOfDescriptor(int descriptor);
/// Closes it; a negative descriptor is ignored.
void closeDescriptor(int descriptor);

/// True when the path names something that is not a directory.
bool isFile(std::string_view enginePath);

/// The size of the open file, or -1 when it cannot be told.
int64_t size(FILE* file);

/// The runtime's 64-bit seek (origin SEEK_SET, SEEK_CUR or SEEK_END):
/// 0 on success, -1 on failure.
int seek(FILE* file, int64_t offset, int origin);
/// The 64-bit position, or -1.
int64_t tell(FILE* file);

/// The process's current directory (UTF-8), however long; false when it
/// cannot be read.
bool currentDirectory(std::string& out);

} // namespace Nerova::Sys::HostFile
