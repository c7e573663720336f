/*
 * Writes an archive front to back in one pass. A create call opens the file and sets the key, the
 * add calls append entries, and finish writes the entry count and closes the file; without finish
 * the destructor closes it with no trailer. An entry goes through beginEntry for header and name,
 * writeData for pieces of up to ChunkSize, and endEntry. The header states the size ahead of the
 * data, so the size must be known up front. m_written tracks the file size for the limit check.
 */
#include <Nerova/IO/ArchiveWriter.h>

#include <Nerova/Base/Exception.h>
#include <Nerova/IO/Archive.h>
#include <Nerova/IO/ArchiveFormat.h>
#include <Nerova/IO/FileSystem.h>
#include <Nerova/IO/PathName.h>
#include <Nerova/IO/PathTraits.h>
#include <Nerova/Text/Encoding.h>

#include <NerovaSys/IO/HostPath.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace Nerova {

namespace {

using namespace ArchiveFormat;

/// Data is enciphered and written through a buffer of this many bytes.
constexpr size_t ChunkSize = 64 * 1024;

/// Closes a source file however its copy ends.
struct FileCloser {
    FILE* file;
    ~FileCloser()
    {
        if (file != nullptr) {
            std::fclose(file);
        }
    }
};

/// The name's UTF-16 units, whichever the build's text.
StringW toUtf16(const String& name)
{
#if NEROVA_UNICODE
    return name;
#else
    return StringW(name);
#endif
}

/// Host text (UTF-8) as the build's text.
String fromHostText(const std::string& text)
{
    String result;
    if (!text.empty()) {
        result.convertFrom(text.data(), text.size(), Encoding::getUTF8Encoding());
    }
    return result;
}

std::string hostPathOf(const String& path)
{
    std::string text;
    if (!FileSystem::toSystemText(path.getCStr(), text)) {
        NR_THROW(ArgumentException, "the path does not convert to the system's text.");
    }
    return Sys::HostPath::resolve(text);
}

} // namespace

ArchiveWriter::ArchiveWriter() noexcept = default;

ArchiveWriter::~ArchiveWriter()
{
    if (m_file != nullptr) {
        std::fclose(m_file);
    }
}

namespace {

/// Any directory will do: a relative name stays inside all of them or none.
const TChar* const NameCheckDirectory = NR_T("\\archive");

/// Narrow formats naming an entry: the wide flavour's names are UTF-16.
#if NEROVA_UNICODE
#define NEROVA_ENTRY_NAME "%ls"
#else
#define NEROVA_ENTRY_NAME "%s"
#endif
constexpr const char* InvalidNameFormat =
    "an entry name must be a relative path inside the archive: " NEROVA_ENTRY_NAME;
constexpr const char* DuplicateNameFormat =
    "an entry of that name is in the archive already: " NEROVA_ENTRY_NAME;
#undef NEROVA_ENTRY_NAME

// Names that differ only in case or separators give the same key here, so m_names finds them as
// duplicates.
PathName entryKey(const String& name)
{
    return PathName(PathName(String(NameCheckDirectory)), name.getCStr());
}

} // namespace

// a/../b.txt is accepted because it ends up inside the directory; ../b.txt, a lone dot and
// absolute paths are refused. Archive::readTable applies the same containment test on reading.
bool ArchiveWriter::isValidEntryName(const String& name)
{
    if (name.isEmpty() || PathTraits::isAbsolutePath(name.getCStr())) {
        return false;
    }
    return Archive::isInsideDirectory(String(NameCheckDirectory), entryKey(name).getFullPath());
}

void ArchiveWriter::create(const String& archivePath, const String& password)
{
    // openFile comes first because it refuses a second archive; the key of one still being written
    // is then not replaced.
    openFile(archivePath);
    m_cipher.setPassword(password, ArchiveCipher::Direction::Encipher);
    writeHeader();
}

// Takes raw key bytes instead of a password: setKey uses the first 16, zero-fills a shorter key
// and, given null or no bytes, leaves the blocks plain.
void ArchiveWriter::create(const String& archivePath, const uint8_t* keyBytes, size_t keyByteCount)
{
    openFile(archivePath);
    m_cipher.setKey(keyBytes, keyByteCount, ArchiveCipher::Direction::Encipher);
    writeHeader();
}

void ArchiveWriter::openFile(const String& archivePath)
{
    if (m_file != nullptr) {
        NR_THROW(InvalidOperationException, "an archive is being written already.");
    }
    m_file = FileSystem::openFile(archivePath.getCStr(), FileOpenFlags::Write | FileOpenFlags::Truncate);
    if (m_file == nullptr) {
        NR_THROW(FileNotFoundException, NR_T("%s"), archivePath.getCStr());
    }
    m_hostPath = hostPathOf(archivePath);
    m_entryCount = 0;
    m_written = 0;
    m_names.clear();
    m_blockBuffer.assign(ChunkSize, 0);
}

void ArchiveWriter::writeHeader()
{
    uint8_t head[2 * BlockSize] = {};
    std::memcpy(head, Magic, sizeof(Magic));
    // The magic block stays plain; the key check is enciphered.
    writeBlocks(head, BlockSize);
    m_cipher.crypt(head + BlockSize, KeyCheck, 1);
    writeBlocks(head + BlockSize, BlockSize);
}

void ArchiveWriter::ensureOpen() const
{
    if (m_file == nullptr) {
        NR_THROW(InvalidOperationException, "no archive is being written.");
    }
}

void ArchiveWriter::writeBlocks(const uint8_t* blocks, size_t size)
{
    if (std::fwrite(blocks, 1, size, m_file) != size) {
        NR_THROW(IOException);
    }
    m_written += static_cast<int64_t>(size);
}

// The checks come before the first write, so a refused name or size leaves the archive as it was
// and other entries can still be added.
void ArchiveWriter::beginEntry(const String& name, int64_t size)
{
    ensureOpen();
    if (!isValidEntryName(name)) {
        NR_THROW(ArgumentException, InvalidNameFormat, name.getCStr());
    }
    PathName key = entryKey(name);
    if (m_names.count(key) != 0) {
        NR_THROW(ArgumentException, DuplicateNameFormat, name.getCStr());
    }
    const StringW units = toUtf16(name);
    const int32_t nameLength = units.getLength();
    if (nameLength > MaximumNameLength) {
        NR_THROW(ArgumentException, "the entry name is longer than %d units.",
            static_cast<int>(MaximumNameLength));
    }
    // The sum covers what is written, this entry with its padding, and the block finish still has
    // to append for the count.
    if (size < 0 || m_written + entrySize(nameLength, size) + int64_t(BlockSize) > MaximumFileSize) {
        NR_THROW(ArgumentException, "the archive would grow past 2 GiB.");
    }

    uint8_t header[BlockSize] = {};
    writeInt32(header, nameLength);
    writeInt32(header + 4, static_cast<int32_t>(size));
    m_cipher.crypt(header, header, 1);
    writeBlocks(header, BlockSize);

    std::vector<uint8_t> nameBytes(static_cast<size_t>(padToBlock(2 * int64_t(nameLength))), 0);
    for (int32_t i = 0; i < nameLength; ++i) {
        // Units are stored low byte first on any host: 0x20AC becomes AC 20.
        const auto unit = static_cast<uint16_t>(units.getCStr()[i]);
        nameBytes[2 * size_t(i)] = uint8_t(unit);
        nameBytes[2 * size_t(i) + 1] = uint8_t(unit >> 8);
    }
    m_cipher.crypt(nameBytes.data(), nameBytes.data(), nameBytes.size() / BlockSize);
    writeBlocks(nameBytes.data(), nameBytes.size());
    m_names.insert(std::move(key));
}

// size must not exceed ChunkSize, the size of m_blockBuffer. Working in that buffer leaves the
// caller's data unchanged. With 16-byte blocks a last piece of 20 bytes is padded to 32, the final
// 12 being zero.
void ArchiveWriter::writeData(const uint8_t* data, size_t size, bool last)
{
    // Only the last piece may end off a block boundary; it is zero-filled.
    const size_t padded = last ? static_cast<size_t>(padToBlock(int64_t(size))) : size;
    std::memcpy(m_blockBuffer.data(), data, size);
    std::memset(m_blockBuffer.data() + size, 0, padded - size);
    m_cipher.crypt(m_blockBuffer.data(), m_blockBuffer.data(), padded / BlockSize);
    writeBlocks(m_blockBuffer.data(), padded);
}

void ArchiveWriter::endEntry(int64_t size)
{
    // An empty entry still takes one data block, which entrySize counts and the reader steps over;
    // without it the next header would be looked for at the wrong place.
    if (size == 0) {
        const uint8_t filler[BlockSize] = {};
        uint8_t block[BlockSize];
        m_cipher.crypt(block, filler, 1);
        writeBlocks(block, BlockSize);
    }
    ++m_entryCount;
}

void ArchiveWriter::addFile(const String& name, const void* data, size_t size)
{
    if (data == nullptr && size > 0) {
        NR_THROW(ArgumentException);
    }
    // Clamped so that a huge size_t cannot turn negative as int64_t; one byte past the maximum is
    // enough for beginEntry to refuse it.
    beginEntry(name, static_cast<int64_t>(std::min<size_t>(size, size_t(MaximumFileSize) + 1)));
    const auto* bytes = static_cast<const uint8_t*>(data);
    // 100010 bytes go out as 65536 and then 34474; only the second piece is the last and gets
    // padded, to 34480.
    for (size_t done = 0; done < size;) {
        const size_t piece = std::min(ChunkSize, size - done);
        writeData(bytes + done, piece, done + piece == size);
        done += piece;
    }
    endEntry(static_cast<int64_t>(size));
}

void ArchiveWriter::addDiskFile(const String& name, const String& sourcePath)
{
    ensureOpen();
    // The source is opened and measured before beginEntry, so a missing file adds nothing to the
    // archive. Bytes appended to it later are not copied, since the loop stops at the measured
    // size.
    FileCloser source{FileSystem::openFile(sourcePath.getCStr(), FileOpenFlags::Read)};
    if (source.file == nullptr) {
        NR_THROW(FileNotFoundException, NR_T("%s"), sourcePath.getCStr());
    }
    const int64_t size = FileSystem::getFileSize(source.file);
    beginEntry(name, size);
    std::vector<uint8_t> chunk(ChunkSize);
    for (int64_t done = 0; done < size;) {
        const size_t piece = static_cast<size_t>(std::min<int64_t>(int64_t(ChunkSize), size - done));
        // A file that shrinks while it is packed would leave the entry
        // shorter than its header says.
        if (std::fread(chunk.data(), 1, piece, source.file) != piece) {
            NR_THROW(IOException);
        }
        done += static_cast<int64_t>(piece);
        writeData(chunk.data(), piece, done == size);
    }
    endEntry(size);
}

int ArchiveWriter::addDirectory(const String& directory, const String& prefix)
{
    ensureOpen();
    namespace fs = std::filesystem;
    const fs::path root(hostPathOf(directory));
    std::error_code error;
    if (!fs::is_directory(root, error)) {
        NR_THROW(FileNotFoundException, NR_T("%s"), directory.getCStr());
    }

    // The names are collected before anything is added, so a walk that fails writes no entry.
    std::vector<std::string> names;
    // Links to directories are not followed, but a link to a regular file passes the test below
    // and is packed.
    fs::recursive_directory_iterator it(root, fs::directory_options::none, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_regular_file(error)) {
            continue;
        }
        // The archive itself may lie in the tree it is made of.
        if (!m_hostPath.empty() && fs::equivalent(it->path(), fs::path(m_hostPath), error)) {
            continue;
        }
        names.push_back(it->path().lexically_relative(root).generic_string());
    }
    if (error) {
        NR_THROW(IOException);
    }
    // Directory order depends on the file system; sorting gives the same tree the same entry
    // order.
    std::sort(names.begin(), names.end());

    String base = directory;
    if (!base.isEmpty() && !PathTraits::isSeparator(base.getCStr()[base.getLength() - 1])) {
        base.append(TChar('/'));
    }
    // With prefix img, a/b.txt is named img/a/b.txt and read from a/b.txt below directory. If one
    // file fails, the entries added before it stay in the archive.
    for (const std::string& relative : names) {
        const String relativeName = fromHostText(relative);
        String name = prefix;
        if (!name.isEmpty() && !PathTraits::isSeparator(name.getCStr()[name.getLength() - 1])) {
            name.append(TChar('/'));
        }
        name.append(relativeName);
        String source = base;
        source.append(relativeName);
        addDiskFile(name, source);
    }
    return static_cast<int>(names.size());
}

void ArchiveWriter::finish()
{
    ensureOpen();
    // The reader takes the count from the last block of the file, so nothing may follow this one.
    uint8_t trailer[BlockSize] = {};
    writeInt32(trailer, m_entryCount);
    m_cipher.crypt(trailer, trailer, 1);
    writeBlocks(trailer, BlockSize);
    // m_file is cleared before closing, so the destructor does not close it again if fclose fails.
    // fclose flushes buffered data, so its result can reveal a failed write.
    FILE* file = m_file;
    m_file = nullptr;
    m_cipher.clear();
    if (std::fclose(file) != 0) {
        NR_THROW(IOException);
    }
}

} // namespace Nerova
