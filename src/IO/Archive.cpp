/*
 * Reads a packed file whose entries appear as files below a virtual directory. open checks the
 * magic and the key, then readTable walks the entry headers once and fills m_entries with offsets
 * and sizes; the data itself is read on demand. tryCreateStream hands out streams that come back
 * through readData. seekTo and readBlocks share the position of m_file, so readData holds
 * m_readMutex over both.
 */
#include <Nerova/IO/Archive.h>

#include <Nerova/Base/Exception.h>
#include <Nerova/Base/Memory.h>
#include <Nerova/IO/ArchiveFormat.h>
#include <Nerova/IO/ArchiveStream.h>
#include <Nerova/IO/FileSystem.h>
#include <Nerova/IO/PathTraits.h>
#include <Nerova/Text/Encoding.h>

#include <NerovaSys/IO/HostFile.h>

#include <cstring>
#include <vector>

namespace Nerova {

namespace {

using namespace ArchiveFormat;

/// An entry name in a narrow message: the wide flavour's names are UTF-16.
#if NEROVA_UNICODE
constexpr const char* LeavesDirectoryFormat =
    "archive entry %d is named outside the archive's directory: %ls";
#else
constexpr const char* LeavesDirectoryFormat = "archive entry %d is named outside the archive's directory: %s";
#endif

} // namespace

Archive::Archive() = default;

Archive::~Archive()
{
    close();
    m_cipher.clear();
}

void Archive::close() noexcept
{
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

void Archive::open(const String& archivePath, const String& password)
{
    if (m_file != nullptr) {
        NR_THROW(InvalidOperationException, "the archive is open already.");
    }
    m_entryCount = 0;
    // The archive's own path without its extension becomes the directory of its entries:
    // data/pack.arc shows them below the canonical form of data/pack.
    m_virtualDirectory = PathName(archivePath).canonicalizePath().getWithoutExtension().getString();
    m_cipher.setPassword(password, ArchiveCipher::Direction::Decipher);

    // A directory opens on this system but cannot be read as a file.
    if (FileSystem::exists(archivePath.getCStr())) {
        m_file = FileSystem::openFile(archivePath.getCStr(), FileOpenFlags::Read);
    }
    if (m_file == nullptr) {
        NR_THROW(FileNotFoundException);
    }
    try {
        const int64_t fileSize = FileSystem::getFileSize(m_file);

        // The magic is checked before anything else is read, so a short or
        // foreign file is never sought before its start.
        uint8_t block[BlockSize] = {};
        if (fileSize < int64_t(BlockSize) || std::fread(block, 1, BlockSize, m_file) != BlockSize ||
            std::memcmp(block, Magic, sizeof(Magic)) != 0) {
            NR_THROW(InvalidFormatException);
        }
        if (fileSize < MinimumFileSize) {
            NR_THROW(InvalidFormatException, "the archive is truncated (%lld bytes).",
                static_cast<long long>(fileSize));
        }
        // The second block must decipher to KeyCheck, so a wrong password is caught here before
        // garbage is parsed as a table. Without a password crypt leaves the bytes as they are, and
        // the check is stored plain.
        readBlocks(block, BlockSize);
        if (std::memcmp(block, KeyCheck, BlockSize) != 0) {
            NR_THROW(InvalidFormatException, "invalid archive key.");
        }
        readTable(fileSize);
    } catch (...) {
        // A failed open leaves no file, entries or key behind, so the object can be opened again.
        close();
        m_entries.clear();
        m_entryCount = 0;
        m_cipher.clear();
        throw;
    }
}

void Archive::readTable(int64_t fileSize)
{
    // The last block is the trailer with the entry count; entries must end before it.
    const int64_t tableEnd = fileSize - int64_t(BlockSize);
    uint8_t block[BlockSize];

    seekTo(tableEnd);
    readBlocks(block, BlockSize);
    const int32_t count = readInt32(block);
    // Every entry takes at least a header, a name block and a data block.
    const int64_t smallestEntry = entrySize(1, 0);
    // Dividing the room by the smallest entry bounds the loop before it starts. With 16-byte
    // blocks a 96-byte file has 48 bytes between the two head blocks and the trailer, room for one
    // entry at most.
    if (count < 0 || count > (tableEnd - TableOffset) / smallestEntry) {
        NR_THROW(InvalidFormatException, "the archive's entry count %d does not fit the file.",
            static_cast<int>(count));
    }

    const PathName directory(m_virtualDirectory);
    std::vector<uint8_t> nameBytes;
    int64_t position = TableOffset;
    for (int32_t index = 0; index < count; ++index) {
        seekTo(position);
        readBlocks(block, BlockSize);
        const int32_t nameLength = readInt32(block);
        const int32_t dataSize = readInt32(block + 4);
        if (nameLength < 1 || nameLength > MaximumNameLength) {
            NR_THROW(InvalidFormatException, "archive entry %d has a name length of %d.",
                static_cast<int>(index), static_cast<int>(nameLength));
        }
        if (dataSize < 0) {
            NR_THROW(InvalidFormatException, "archive entry %d has a data size of %d.",
                static_cast<int>(index), static_cast<int>(dataSize));
        }
        // Name and data are each padded to whole blocks: with 16-byte blocks, a name of 9 units
        // (18 bytes) and 20 bytes of data take 16 + 32 + 32 = 80 bytes. The limit on end also
        // bounds the data offset that is narrowed to 32 bits below.
        const int64_t end = position + entrySize(nameLength, dataSize);
        if (end > tableEnd || end > MaximumFileSize) {
            NR_THROW(InvalidFormatException, "archive entry %d runs past the end of the table.",
                static_cast<int>(index));
        }

        const size_t paddedName = static_cast<size_t>(padToBlock(2 * int64_t(nameLength)));
        nameBytes.assign(paddedName, 0);
        readBlocks(nameBytes.data(), paddedName);
        String name;
        try {
            // The padding after the name is left out of the conversion.
            name.convertFrom(
                nameBytes.data(), 2 * static_cast<size_t>(nameLength), Encoding::getUTF16Encoding());
        } catch (const Exception&) {
            NR_THROW(InvalidFormatException, "archive entry %d has a name that is not UTF-16.",
                static_cast<int>(index));
        }

        PathName key(directory, name.getCStr());
        if (!isInsideDirectory(m_virtualDirectory, key.getFullPath())) {
            NR_THROW(InvalidFormatException, LeavesDirectoryFormat, static_cast<int>(index), name.getCStr());
        }
        const int64_t dataOffset = position + int64_t(BlockSize) + int64_t(paddedName);
        // Names that differ only in case or separators: the first one stays.
        m_entries.emplace(std::move(key), ArchiveEntry{static_cast<int32_t>(dataOffset), dataSize});
        position = end;
    }
    // Counts table entries, so it can exceed the size of m_entries when names repeat.
    m_entryCount = count;
}

bool Archive::isInsideDirectory(const String& directory, const String& full)
{
    int length = directory.getLength();
    if (full.getLength() <= length ||
        PathTraits::compareFullPaths(full.left(length).getCStr(), directory.getCStr()) != 0) {
        return false;
    }
    // A directory that ends in a backslash, such as a root, already includes its separator.
    if (!directory.endsWith(TChar('\\'))) {
        if (!PathTraits::isSeparator(full.getCStr()[length])) {
            return false; // a sibling whose name starts with the directory's
        }
        ++length;
    }
    // Something must follow: "." and "a/.." name the directory itself.
    for (const TChar* rest = full.getCStr() + length; *rest != 0; ++rest) {
        if (!PathTraits::isSeparator(*rest)) {
            return true;
        }
    }
    return false;
}

void Archive::seekTo(int64_t position)
{
    if (Sys::HostFile::seek(m_file, position, SEEK_SET) != 0) {
        NR_THROW(IOException);
    }
}

// size must be a multiple of BlockSize: a remainder would be read but stay enciphered.
void Archive::readBlocks(uint8_t* buffer, size_t size)
{
    // A file that ends early (it changed after its table was read) is an
    // error: what is in the buffer then is not the entry's data.
    if (std::fread(buffer, 1, size, m_file) != size) {
        NR_THROW(IOException);
    }
    m_cipher.crypt(buffer, buffer, size / BlockSize);
}

bool Archive::existsFile(const String& fullPath)
{
    return m_entries.find(PathName(fullPath)) != m_entries.end();
}

// Returns false for an unknown path and leaves *stream as it was.
bool Archive::tryCreateStream(const String& fullPath, Stream** stream, bool /*deferring*/)
{
    const auto found = m_entries.find(PathName(fullPath));
    if (found == m_entries.end()) {
        return false;
    }
    *stream = new (MemoryFlag::Engine) ArchiveStream(this, found->second.dataOffset, found->second.dataSize);
    return true;
}

Array<String> Archive::getEntryPaths() const
{
    Array<String> paths;
    for (const auto& [key, entry] : m_entries) {
        paths.add(key.getFullPath());
    }
    return paths;
}

// Copies exactly byteCount deciphered bytes or throws. The caller keeps position and byteCount
// within the entry, as ArchiveStream::read does by clamping.
size_t Archive::readData(void* buffer, size_t byteCount, int32_t dataOffset, int64_t position)
{
    if (byteCount == 0) {
        return 0;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    Threading::MutexScopedLock lock(m_readMutex);
    if (m_file == nullptr) {
        NR_THROW(InvalidOperationException, "the archive is not open.");
    }

    // Blocks are deciphered whole, so the read starts at the block that holds position. For
    // position 20 and byteCount 30 with 16-byte blocks, headSkip is 4: 12 bytes come from the
    // first block, 16 are read straight into the caller's buffer and the last 2 come from a
    // further block.
    const size_t headSkip = static_cast<size_t>(position % int64_t(BlockSize));
    seekTo(int64_t(dataOffset) + position - int64_t(headSkip));

    size_t copied = 0;
    uint8_t block[BlockSize];
    if (headSkip > 0) {
        readBlocks(block, BlockSize);
        copied = BlockSize - headSkip < byteCount ? BlockSize - headSkip : byteCount;
        std::memcpy(out, block + headSkip, copied);
    }
    const size_t wholeBytes = (byteCount - copied) / BlockSize * BlockSize;
    if (wholeBytes > 0) {
        readBlocks(out + copied, wholeBytes);
        copied += wholeBytes;
    }
    if (copied < byteCount) {
        readBlocks(block, BlockSize);
        std::memcpy(out + copied, block, byteCount - copied);
        copied = byteCount;
    }
    return copied;
}

} // namespace Nerova
