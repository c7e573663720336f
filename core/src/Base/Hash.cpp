#include <Nerova/Base/Hash.h>

#include <array>
#include <bit>

namespace Nerova {

namespace {

// The standard reflected CRC-32 table (polynomial 0xEDB88320).
constexpr std::array<uint32_t, 256> makeTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) {
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> crcTable = makeTable();

template <typename T>
int textLength(const T* text, int length)
{
    if (!text) {
        return 0;
    }
    if (length < 0) {
        length = 0;
        while (text[length]) {
            ++length;
        }
    }
    return length;
}

} // namespace

uint32_t Hash::calcHashBytes(const void* bytes, size_t byteCount) noexcept
{
    uint32_t h = static_cast<uint32_t>(byteCount);
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < byteCount; ++i) {
        // Zero bytes (the high bytes of ASCII in UTF-16 among them) do not
        // change the hash.
        if (p[i] != 0) {
            h = (h >> 8) ^ crcTable[(h ^ p[i]) & 0xFF];
        }
    }
    return h;
}

uint32_t Hash::calcHash(const char* text, int length) noexcept
{
    return calcHashBytes(text, static_cast<size_t>(textLength(text, length)));
}

uint32_t Hash::calcHash(const char16_t* text, int length) noexcept
{
    // Two bytes per character, low byte first, as the text lies in memory.
    static_assert(std::endian::native == std::endian::little);
    return calcHashBytes(text, static_cast<size_t>(textLength(text, length)) * sizeof(char16_t));
}

} // namespace Nerova
