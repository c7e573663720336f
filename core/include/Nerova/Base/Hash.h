// The text hash used for cache keys: a CRC-32 table step over the bytes,
// starting from the byte count, skipping zero bytes, with no inversion.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Nerova {

class Hash {
public:
    static uint32_t calcHashBytes(const void* bytes, size_t byteCount) noexcept;
    /// Hashes the text's bytes as they lie in memory (negative length: up
    /// to the terminator): one byte per char, two per char16_t, low first.
    static uint32_t calcHash(const char* text, int length = -1) noexcept;
    static uint32_t calcHash(const char16_t* text, int length = -1) noexcept;
};

} // namespace Nerova
