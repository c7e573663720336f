// A stream over a file on disk. The path is an engine path (either
// separator, the build's text); the file-system boundary turns it into the
// path on disk and finds its components without regard to case when the
// exact path does not exist.
//
// Opening modes by flags (Read R, Write W, Append A, Truncate T):
//   R|W|A  read and write, writes at the end, created when missing
//   R|W|T  read and write, emptied or created
//   R|W    read and write in place; the file must exist
//   W|A    writes at the end, created when missing
//   W|T    emptied or created
//   W      written in place from the start, created when missing; an
//          existing file keeps whatever is not overwritten
//   R      read only; the file must exist
// Any other combination is refused with ArgumentException.
#pragma once

#include <Nerova/Base/String.h>
#include <Nerova/IO/FileOpenFlags.h>
#include <Nerova/IO/Stream.h>

#include <cstdint>
#include <memory>

namespace Nerova {

class FileStream : public Stream {
public:
    /// Not open; every operation but open, canRead and canWrite throws
    /// InvalidOperationException until it is.
    FileStream();
    /// As open.
    FileStream(const TChar* path, FileOpenFlags flags);
    ~FileStream() override;

    /// Closes a file that is still open and keeps path and flags. Without
    /// `Deferring` the file is opened now (FileNotFoundException when the
    /// system refuses it); with it, only its existence is checked
    /// (FileNotFoundException naming the path) and it opens on first use.
    void open(const TChar* path, FileOpenFlags flags);
    /// Closes the file when open; the stream is then neither open nor
    /// deferred.
    void close() noexcept;

    /// The Read bit; never opens the file.
    bool canRead() const override;
    /// The Write bit; never opens the file.
    bool canWrite() const override;
    int64_t getLength() override;
    int64_t getPosition() override;
    size_t read(void* buffer, size_t byteCount) override;
    /// A short write throws InvalidOperationException.
    void write(const void* data, size_t byteCount) override;
    /// Returns the status: 0 on success, -1 on failure.
    int64_t seek(int64_t offset, SeekOrigin origin) override;
    /// Writes go to the system as they are made: nothing waits here.
    void flush() override;

    const String& getPath() const noexcept { return m_path; }
    FileOpenFlags getFlags() const noexcept { return m_flags; }
    /// True once the file is open (a deferred stream opens on first use).
    bool isOpen() const noexcept { return m_descriptor >= 0; }

private:
    void ensureOpen();
    void openNow();
    // Hands out what the last small read brought ahead of the position.
    size_t takeReadAhead(uint8_t* buffer, size_t byteCount) noexcept;
    // Puts the file's position back where the stream's is and forgets what
    // was read ahead, before the stream writes or seeks.
    void dropReadAhead() noexcept;
    // Where the descriptor is, asked of the system only when not known.
    int64_t descriptorOffset() noexcept;
    size_t readDescriptor(uint8_t* buffer, size_t byteCount) noexcept;

    // The file as a bare descriptor, not a runtime stream (see
    // HostFile::openDescriptor), so that reads smaller than a block are
    // gathered here as a runtime stream would: one system read brings
    // ReadAheadSize bytes, handed out until they are gone.
    static constexpr size_t ReadAheadSize = 4096;
    int m_descriptor = -1;
    // The descriptor's offset as this stream left it (a fresh descriptor is
    // at 0), or -1 when not known: kept so that a position asked for, or a
    // seek within what was read ahead, costs no system call.
    int64_t m_descriptorOffset = 0;
    std::unique_ptr<uint8_t[]> m_readAhead; // made at the first small read
    size_t m_readAheadNext = 0;
    size_t m_readAheadEnd = 0;
    String m_path;
    FileOpenFlags m_flags = FileOpenFlags::None;
};

} // namespace Nerova
