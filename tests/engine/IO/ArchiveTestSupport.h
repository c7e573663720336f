// Fixtures of the file manager and archive tests: temporary trees, archives
// made with the archive writer, and a raw builder for archives the writer
// would never make (damaged or hostile tables).
#pragma once

#include <Nerova/Base/Exception.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/IO/ArchiveCipher.h>
#include <Nerova/IO/ArchiveFormat.h>
#include <Nerova/IO/ArchiveWriter.h>
#include <Nerova/IO/PathTraits.h>
#include <Nerova/IO/Stream.h>

#include "../../core/IO/IoTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace ArchiveTest {

using IoTest::TText;
using Nerova::String;

inline String str(const TText& text) { return String(text.c_str()); }

/// `size` bytes that differ from block to block and from entry to entry.
inline std::string pattern(size_t size, unsigned seed = 1)
{
    std::string bytes(size, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (char& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<char>(state >> 24);
    }
    return bytes;
}

/// Everything a stream yields, read in pieces of `piece` bytes.
inline std::string readAll(Nerova::Stream* stream, size_t piece = 4096)
{
    std::string out;
    std::vector<char> buffer(piece);
    for (;;) {
        const size_t got = stream->read(buffer.data(), buffer.size());
        if (got == 0) {
            return out;
        }
        out.append(buffer.data(), got);
    }
}

/// The message of an engine exception as UTF-8.
inline std::string messageOf(const Nerova::Exception& e) { return IoTest::toUtf8(e.getMessage()); }

struct NamedData {
    std::string name; // UTF-8
    std::string data;
};

/// Writes an archive with the archive writer.
inline void writeArchive(
    const TText& path, const std::string& password, const std::vector<NamedData>& entries)
{
    Nerova::ArchiveWriter writer;
    writer.create(str(path), str(IoTest::fromUtf8(password)));
    for (const NamedData& entry : entries) {
        writer.addFile(str(IoTest::fromUtf8(entry.name)), entry.data.data(), entry.data.size());
    }
    writer.finish();
}

/// One entry of a raw archive: every field as stored, however wrong.
struct RawEntry {
    int32_t nameLength;
    int32_t dataSize;
    std::u16string name;
    std::string data;

    /// A well-formed entry.
    static RawEntry of(const std::u16string& name, const std::string& data)
    {
        return {static_cast<int32_t>(name.size()), static_cast<int32_t>(data.size()), name, data};
    }
};

/// Builds archive bytes block by block, enciphering with a raw key when one
/// is given, so that a test can store any count, size or name.
class RawArchive {
public:
    explicit RawArchive(const std::string& key = std::string()) : m_key(key)
    {
        std::string magic(16, '\0');
        std::memcpy(magic.data(), Nerova::ArchiveFormat::Magic, 4);
        m_bytes = magic;
        appendBlocks(std::string(reinterpret_cast<const char*>(Nerova::ArchiveFormat::KeyCheck), 16));
    }

    RawArchive& add(const RawEntry& entry)
    {
        std::string header(16, '\0');
        Nerova::ArchiveFormat::writeInt32(reinterpret_cast<uint8_t*>(header.data()), entry.nameLength);
        Nerova::ArchiveFormat::writeInt32(reinterpret_cast<uint8_t*>(header.data()) + 4, entry.dataSize);
        appendBlocks(header);
        std::string name;
        for (char16_t unit : entry.name) {
            name.push_back(static_cast<char>(unit & 0xFF));
            name.push_back(static_cast<char>(unit >> 8));
        }
        appendBlocks(name);
        appendBlocks(entry.data.empty() ? std::string(16, '\0') : entry.data);
        ++m_count;
        return *this;
    }

    /// The archive with a trailer holding `count` (the number of entries
    /// added when not given).
    std::string bytes(int32_t count) const
    {
        std::string trailer(16, '\0');
        Nerova::ArchiveFormat::writeInt32(reinterpret_cast<uint8_t*>(trailer.data()), count);
        return m_bytes + blocks(trailer);
    }
    std::string bytes() const { return bytes(m_count); }

private:
    std::string blocks(std::string part) const
    {
        part.resize((part.size() + 15) / 16 * 16, '\0');
        Nerova::ArchiveCipher cipher;
        cipher.setKey(reinterpret_cast<const uint8_t*>(m_key.data()), m_key.size(),
            Nerova::ArchiveCipher::Direction::Encipher);
        cipher.crypt(part.data(), part.data(), part.size() / 16);
        return part;
    }
    void appendBlocks(const std::string& part) { m_bytes += blocks(part); }

    std::string m_key;
    std::string m_bytes;
    int32_t m_count = 0;
};

} // namespace ArchiveTest
