// Writes archive files in the layout the reader takes (ArchiveFormat.h):
// used by the archive command to pack a game's assets and by tests to make
// their fixtures.
//
//   ArchiveWriter writer;
//   writer.create(NR_T("Audio.dat"), password);
//   writer.addDirectory(NR_T("Audio"));      // "bgm/title.ogg", ...
//   writer.addFile(NR_T("se/click.wav"), data, size);
//   writer.finish();
//
// With an empty password the archive is plain. Names are relative paths
// with either separator; a name the reader would refuse (absolute, empty,
// or leaving the archive's directory through "..") is refused here with
// ArgumentException, and so is a name already added (names that differ only
// in case or separators are one name to the reader).
#pragma once

#include <Nerova/Base/NonCopyable.h>
#include <Nerova/Base/String.h>
#include <Nerova/IO/ArchiveCipher.h>
#include <Nerova/IO/PathName.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace Nerova {

class ArchiveWriter : public NonCopyable {
public:
    ArchiveWriter() noexcept;
    /// An archive still being written is closed unfinished (its trailer
    /// missing, so the reader refuses it).
    ~ArchiveWriter() override;

    /// Creates (or empties) the file and writes its first two blocks. The
    /// password keys the cipher and is not kept.
    void create(const String& archivePath, const String& password);
    /// The same with a key of raw bytes (the password's bytes as given, for
    /// a password read from a file or standard input).
    void create(const String& archivePath, const uint8_t* keyBytes, size_t keyByteCount);

    /// Appends one entry.
    void addFile(const String& name, const void* data, size_t size);
    /// Appends the disk file `sourcePath` under `name`.
    void addDiskFile(const String& name, const String& sourcePath);
    /// Appends every file below `directory` (subdirectories included) under
    /// its path relative to that directory, with `/` separators, in byte
    /// order of the names so that the same tree gives the same archive.
    /// `prefix`, when not empty, goes before each name. Returns the number
    /// of files added.
    int addDirectory(const String& directory, const String& prefix = String());

    /// Writes the trailer and closes the file.
    void finish();

    int32_t getEntryCount() const noexcept { return m_entryCount; }

    /// Whether the reader takes `name` as a relative name inside the
    /// archive's directory.
    static bool isValidEntryName(const String& name);

private:
    void openFile(const String& archivePath);
    void writeBlocks(const uint8_t* blocks, size_t size);
    void writeHeader();
    void ensureOpen() const;
    /// Writes an entry's header and name once its size is known.
    void beginEntry(const String& name, int64_t size);
    /// Writes a piece of its data (at most one chunk).
    void writeData(const uint8_t* data, size_t size, bool last);
    void endEntry(int64_t size);

    FILE* m_file = nullptr;
    /// The archive on disk, so that packing a directory skips it.
    std::string m_hostPath;
    ArchiveCipher m_cipher;
    int32_t m_entryCount = 0;
    int64_t m_written = 0;
    std::vector<uint8_t> m_blockBuffer;
    /// The names written so far, as the reader compares them.
    std::set<PathName> m_names;
};

} // namespace Nerova
