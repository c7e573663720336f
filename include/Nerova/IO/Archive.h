// An archive file opened for reading: its files appear as if they lay in a
// directory named after the archive file without its extension, so that one
// relative path finds a file on disk or in the archive. Lookups ignore case
// and take either separator.
//
// The file stays open while the archive lives (the file manager and every
// stream over an entry hold a reference). Reads of all its streams share
// that file under one mutex, so streams may be read from different threads.
// The archive keeps the cipher's key schedule, never the password.
#pragma once

#include <Nerova/Base/Array.h>
#include <Nerova/Base/String.h>
#include <Nerova/IO/ArchiveCipher.h>
#include <Nerova/IO/IArchive.h>
#include <Nerova/IO/PathName.h>
#include <Nerova/Threading/Mutex.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>

namespace Nerova {

struct ArchiveEntry {
    /// The absolute file position of the entry's data.
    int32_t dataOffset;
    int32_t dataSize;
};

class Archive : public IArchive {
public:
    Archive();

    /// Reads the table of the archive at `archivePath` (opened as written;
    /// the virtual directory comes from its canonical full path). Raises
    /// FileNotFoundException when the file cannot be opened, and
    /// InvalidFormatException when it is no archive, when the password does
    /// not match ("invalid archive key.") and when its table is damaged (a
    /// count, a name or a size that does not fit the file, a name that
    /// leaves the virtual directory). Called once.
    void open(const String& archivePath, const String& password);

    bool existsFile(const String& fullPath) override;
    /// A new ArchiveStream at position 0; the stream holds a reference to
    /// the archive. `deferring` has no effect.
    bool tryCreateStream(const String& fullPath, Stream** stream, bool deferring) override;

    /// Copies `byteCount` bytes of the entry whose data begins at
    /// `dataOffset`, from `position` within it, into `buffer` and returns
    /// how many were copied. The caller keeps the range inside the entry. A
    /// file that yields fewer bytes than its table promised raises
    /// IOException.
    size_t readData(void* buffer, size_t byteCount, int32_t dataOffset, int64_t position);

    /// The canonical full path, without extension, that entries lie under.
    const String& getVirtualDirectory() const noexcept { return m_virtualDirectory; }
    int32_t getEntryCount() const noexcept { return m_entryCount; }
    /// The full paths of the entries (one per distinct path), in path order.
    Array<String> getEntryPaths() const;
    bool isEnciphered() const noexcept { return m_cipher.hasKey(); }

    /// Whether `fullPath` (a canonical full path) lies strictly inside
    /// `directory` (another one): entry names must not reach outside the
    /// archive's directory.
    static bool isInsideDirectory(const String& directory, const String& fullPath);

protected:
    /// Closes the file and wipes the key schedule.
    ~Archive() override;

private:
    void close() noexcept;
    void readTable(int64_t fileSize);
    /// Reads `size` bytes at the file position, deciphering them when the
    /// archive has a password; `size` is a whole number of blocks.
    void readBlocks(uint8_t* buffer, size_t size);
    void seekTo(int64_t position);

    String m_virtualDirectory;
    std::map<PathName, ArchiveEntry> m_entries;
    FILE* m_file = nullptr;
    int32_t m_entryCount = 0;
    ArchiveCipher m_cipher;
    Threading::Mutex m_readMutex;
};

} // namespace Nerova
