// The layout of an archive file, shared by the reader and the writer.
//
// All integers are 32-bit signed little endian; everything after the first
// block lies on 16-byte blocks. With a password each block of the table and
// of the data is enciphered on its own with Camellia-128 (no chaining);
// without one the whole file is plain.
//
//   0     4   magic "nra "
//   4    12   zero, never read
//   16   16   key-check block: the key-check constant below, enciphered
//   32  ...   the entries, one after another
//   end-16    trailer block: entry count at 0, the rest zero
//
// An entry is a header block (name length n in UTF-16 units at 0, data size
// s in bytes at 4), the name in UTF-16 little endian padded to a block, and
// the data padded to a block (one block of filler when s is 0).
//
// The cipher hides the contents from casual reading only: the key is the
// password's first 16 bytes with no key derivation, the check block is a
// known plaintext and equal blocks encipher equally, so a determined reader
// can search for the password offline.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Nerova::ArchiveFormat {

constexpr size_t BlockSize = 16;
constexpr uint8_t Magic[4] = {'n', 'r', 'a', ' '};

/// Deciphered from the second block to tell a right password from a wrong
/// one (and a plain archive from an enciphered one).
constexpr uint8_t KeyCheck[BlockSize] = {
    0x4E,
    0x52,
    0x41,
    0x4B,
    0x45,
    0x59,
    0x9C,
    0x3A,
    0xE1,
    0x07,
    0x5D,
    0xB6,
    0x28,
    0xF4,
    0x6B,
    0x13,
};

/// Where the entries begin.
constexpr int64_t TableOffset = 32;
/// Magic block, key-check block and trailer: the smallest archive.
constexpr int64_t MinimumFileSize = 48;
/// Entry offsets are 32-bit: no entry may end past this.
constexpr int64_t MaximumFileSize = 0x7FFFFFFF;
/// The longest entry name in UTF-16 units (the longest path the systems
/// that name these files accept).
constexpr int32_t MaximumNameLength = 32767;

/// Bytes that `size` takes on 16-byte blocks.
constexpr int64_t padToBlock(int64_t size) noexcept
{
    return (size + int64_t(BlockSize) - 1) / int64_t(BlockSize) * int64_t(BlockSize);
}

/// Bytes an entry's data takes: whole blocks, and one block when empty.
constexpr int64_t paddedDataSize(int64_t dataSize) noexcept
{
    return dataSize == 0 ? int64_t(BlockSize) : padToBlock(dataSize);
}

/// Bytes a whole entry takes.
constexpr int64_t entrySize(int64_t nameLength, int64_t dataSize) noexcept
{
    return int64_t(BlockSize) + padToBlock(2 * nameLength) + paddedDataSize(dataSize);
}

inline int32_t readInt32(const uint8_t* p) noexcept
{
    return static_cast<int32_t>(
        uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

inline void writeInt32(uint8_t* p, int32_t value) noexcept
{
    const auto v = static_cast<uint32_t>(value);
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

} // namespace Nerova::ArchiveFormat
