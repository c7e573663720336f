/*
 * Converts between little-endian UTF-32 and the UTF-16 intermediate form. Both directions first
 * finish what the last call left open, then set aside an incomplete tail, then convert the rest in
 * blocks of up to kBlockUnits units: the decoder holds up to three bytes of a unit, the encoder
 * one high surrogate. The block loops lean on UnicodeUtils, whose options report how much was read
 * and written, and move the pointers by those amounts.
 */
#include <Nerova/Text/UTF32Encoding.h>

#include <Nerova/Base/Exception.h>

#include <cstring>

namespace Nerova {

namespace {

// Units go through a small aligned area: the byte runs of a caller need not
// be aligned for 32-bit access.
constexpr size_t kBlockUnits = 128;

// Builds the value byte by byte, so alignment and host byte order do not matter: 00 F6 01 00
// becomes 0x1F600. The casts come before the shifts because p[3] << 24 could overflow a signed
// int.
UTF32 readUnit(const uint8_t* p)
{
    return static_cast<UTF32>(p[0]) | (static_cast<UTF32>(p[1]) << 8) | (static_cast<UTF32>(p[2]) << 16) |
        (static_cast<UTF32>(p[3]) << 24);
}

void writeUnits(uint8_t* out, const UTF32* units, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const UTF32 v = units[i];
        out[4 * i] = static_cast<uint8_t>(v);
        out[4 * i + 1] = static_cast<uint8_t>(v >> 8);
        out[4 * i + 2] = static_cast<uint8_t>(v >> 16);
        out[4 * i + 3] = static_cast<uint8_t>(v >> 24);
    }
}

} // namespace

UTF32Encoding::UTF32Encoding(bool bigEndian, bool byteOrderMark) :
    m_bigEndian(bigEndian), m_byteOrderMark(byteOrderMark)
{
    if (bigEndian) NR_THROW(NotImplementedException);
}

String UTF32Encoding::getName() const { return String(NR_T("UTF-32LE")); }

Decoder* UTF32Encoding::createDecoder() const { return new UTF32Decoder; }

Encoder* UTF32Encoding::createEncoder() const { return new UTF32Encoder; }

const char* UTF32Encoding::getPreamble() const
{
    NR_THROW(NotImplementedException);
    return nullptr;
}

size_t UTF32Encoding::getCharacterCount(const void* /*bytes*/, size_t byteCount) const
{
    return byteCount / 4;
}

int UTF32Encoding::getLeadExtraLength(const void* /*bytes*/, size_t /*byteCount*/) const { return 0; }

void UTF32Encoding::UTF32Decoder::convertToUTF16(const void* bytes, size_t byteCount, WideChar* dst,
    size_t capacity, size_t* bytesWritten, size_t* charsWritten)
{
    *bytesWritten = 0;
    *charsWritten = 0;
    if (byteCount == 0) return;
    const auto* src = static_cast<const uint8_t*>(bytes);
    size_t left = byteCount;
    WideChar* out = dst;
    size_t room = capacity;

    if (m_heldCount > 0) {
        const size_t need = 4 - static_cast<size_t>(m_heldCount);
        // Too little to finish the unit: keep the bytes and write nothing. With 1 byte held and 2
        // more given, 3 are held.
        if (left < need) {
            std::memcpy(m_held + m_heldCount, src, left);
            m_heldCount += static_cast<int32_t>(left);
            return;
        }
        std::memcpy(m_held + m_heldCount, src, need);
        const UTF32 unit = readUnit(m_held);
        UTFConversionOptions options{};
        options.ReplacementChar = m_fallbackChar;
        if (UnicodeUtils::convertUTF32toUTF16(&unit, 1, out, room, &options) != Success)
            NR_THROW(EncodingException);
        m_heldCount = 0;
        m_substitutions += static_cast<int32_t>(options.InvalidCharCount);
        out += options.ConvertedTargetLength;
        room -= options.ConvertedTargetLength;
        *bytesWritten += 2 * options.ConvertedTargetLength;
        *charsWritten += 1;
        src += need;
        left -= need;
    }

    // m_held is free again here, because the block above either emptied it or left the method.
    // With 2 bytes held and 7 given, 2 finish the old unit, 5 are left, 1 of them is held and 4
    // make one new unit.
    const size_t rest = left % 4;
    if (rest > 0) {
        std::memcpy(m_held, src + left - rest, rest);
        m_heldCount = static_cast<int32_t>(rest);
        left -= rest;
    }

    UTF32 block[kBlockUnits];
    for (size_t done = 0; done < left / 4;) {
        const size_t n = left / 4 - done < kBlockUnits ? left / 4 - done : kBlockUnits;
        for (size_t i = 0; i < n; ++i) block[i] = readUnit(src + 4 * (done + i));
        UTFConversionOptions options{};
        options.ReplacementChar = m_fallbackChar;
        const UTFConversionResult r = UnicodeUtils::convertUTF32toUTF16(block, n, out, room, &options);
        // Progress is added up before the result is tested, so the counts cover what was written
        // even when the call throws.
        m_substitutions += static_cast<int32_t>(options.InvalidCharCount);
        out += options.ConvertedTargetLength;
        room -= options.ConvertedTargetLength;
        *bytesWritten += 2 * options.ConvertedTargetLength;
        *charsWritten += options.CharCount;
        if (r != Success) NR_THROW(EncodingException);
        done += n;
    }
}

void UTF32Encoding::UTF32Decoder::reset()
{
    m_substitutions = 0;
    m_heldCount = 0;
}

void UTF32Encoding::UTF32Encoder::convertFromUTF16(
    const WideChar* units, size_t count, void* dst, size_t size, size_t* bytesWritten, size_t* charsWritten)
{
    *bytesWritten = 0;
    *charsWritten = 0;
    if (count == 0) return;
    auto* out = static_cast<uint8_t*>(dst);
    size_t room = size;
    const UTF16* src = units;
    size_t left = count;
    UTF32 block[kBlockUnits];

    if (m_heldHigh != 0) {
        // 0xD83D held and 0xDE00 first in the new units give 0x1F600.
        const UTF16 pair[2] = {static_cast<UTF16>(m_heldHigh), src[0]};
        UTFConversionOptions options{};
        options.ReplacementChar = m_fallbackChar;
        // Room for at most one code point is offered. With a fallback a lone high surrogate fills
        // it, so the second unit ends in TargetExhausted with one unit read; that is accepted, and
        // only a call that read nothing is an error.
        if (UnicodeUtils::convertUTF16toUTF32(pair, 2, block, room / 4 < 1 ? room / 4 : 1, &options) !=
                Success &&
            options.ConvertedSourceLength == 0)
            NR_THROW(EncodingException);
        m_heldHigh = 0;
        writeUnits(out, block, options.ConvertedTargetLength);
        out += 4 * options.ConvertedTargetLength;
        room -= 4 * options.ConvertedTargetLength;
        *bytesWritten += 4 * options.ConvertedTargetLength;
        *charsWritten += options.CharCount;
        // With a fallback the held surrogate may stand alone; then the first
        // unit is still to be converted.
        if (options.ConvertedSourceLength == 2) {
            ++src;
            --left;
        }
    }

    // The low half may come with the next call, so a final high surrogate is held rather than
    // converted, and is not counted until then.
    if (left > 0 && UnicodeUtils::isHighSurrogate(src[left - 1])) {
        m_heldHigh = src[left - 1];
        --left;
    }

    // Given enough room, 300 units without surrogates are written as 128, 128 and 44. When the
    // room is smaller than a block, running out means that the destination is full, and the call
    // throws.
    while (left > 0) {
        const size_t capacity = room / 4 < kBlockUnits ? room / 4 : kBlockUnits;
        UTFConversionOptions options{};
        options.ReplacementChar = m_fallbackChar;
        const UTFConversionResult r = UnicodeUtils::convertUTF16toUTF32(src, left, block, capacity, &options);
        writeUnits(out, block, options.ConvertedTargetLength);
        out += 4 * options.ConvertedTargetLength;
        room -= 4 * options.ConvertedTargetLength;
        *bytesWritten += 4 * options.ConvertedTargetLength;
        *charsWritten += options.CharCount;
        src += options.ConvertedSourceLength;
        left -= options.ConvertedSourceLength;
        // A full block is not a full destination: go on with the next one.
        if (r == TargetExhausted && capacity == kBlockUnits && room >= 4) continue;
        if (r != Success) NR_THROW(EncodingException);
    }
}

void UTF32Encoding::UTF32Encoder::reset()
{
    m_substitutions = 0;
    m_heldHigh = 0;
}

} // namespace Nerova
