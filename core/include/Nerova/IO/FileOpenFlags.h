// How a file stream opens its file.
#pragma once

#include <cstdint>

namespace Nerova {

enum class FileOpenFlags : uint32_t {
    None = 0,
    /// Readable.
    Read = 0x1,
    /// Writable. Without `Truncate` an existing file keeps its content.
    Write = 0x2,
    /// Writes go to the end.
    Append = 0x4,
    /// An existing file is emptied.
    Truncate = 0x8,
    /// Opened on first use; construction only checks that the file exists.
    Deferring = 0x100,
};

constexpr FileOpenFlags operator|(FileOpenFlags a, FileOpenFlags b) noexcept
{
    return static_cast<FileOpenFlags>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}

constexpr FileOpenFlags operator&(FileOpenFlags a, FileOpenFlags b) noexcept
{
    return static_cast<FileOpenFlags>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}

/// True when every bit of `bits` is set in `flags`.
constexpr bool hasFlags(FileOpenFlags flags, FileOpenFlags bits) noexcept { return (flags & bits) == bits; }

} // namespace Nerova
