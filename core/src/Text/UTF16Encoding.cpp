/*
 * Handles little-endian UTF-16 as a source and a target of conversions. Since the intermediate
 * form is UTF-16 too, the decoder mainly joins bytes into units and checks surrogates, and the
 * encoder copies units and then validates them. The decoder keeps an odd byte and an unpaired high
 * surrogate between calls, so input may be cut at any byte; the encoder's conversion keeps nothing
 * and needs whole pairs in each call.
 */
#include <Nerova/Text/UTF16Encoding.h>

#include <Nerova/Base/Exception.h>

#include <cstring>
#include <vector>

namespace Nerova {

namespace {

// The units of a byte run, copied when the run is not aligned for them.
class UnitView {
public:
    // Reading 16-bit units through a misaligned pointer is undefined, hence the copy. In the
    // aligned case the view points into the caller's bytes, which must outlive it.
    UnitView(const void* bytes, size_t count)
    {
        if (reinterpret_cast<uintptr_t>(bytes) % alignof(UTF16) == 0) {
            m_units = static_cast<const UTF16*>(bytes);
        } else {
            m_copy.resize(count);
            if (count > 0) std::memcpy(m_copy.data(), bytes, count * sizeof(UTF16));
            m_units = m_copy.data();
        }
    }
    const UTF16* get() const { return m_units; }

private:
    const UTF16* m_units = nullptr;
    std::vector<UTF16> m_copy;
};

} // namespace

UTF16Encoding::UTF16Encoding(bool bigEndian, bool byteOrderMark) :
    m_bigEndian(bigEndian), m_byteOrderMark(byteOrderMark)
{
    // Only little-endian is implemented; big-endian is refused at construction, so the coders need
    // no byte-order switch.
    if (bigEndian) NR_THROW(NotImplementedException);
}

String UTF16Encoding::getName() const { return String(NR_T("UTF-16LE")); }

Decoder* UTF16Encoding::createDecoder() const { return new UTF16Decoder; }

Encoder* UTF16Encoding::createEncoder() const { return new UTF16Encoder; }

const char* UTF16Encoding::getPreamble() const
{
    NR_THROW(NotImplementedException);
    return nullptr;
}

int UTF16Encoding::getLeadExtraLength(const void* bytes, size_t byteCount) const
{
    // An odd last byte is ignored: 5 bytes count as 2 units.
    const size_t count = byteCount / 2;
    if (count == 0) return 0;
    UnitView units(bytes, count);
    bool isPair = false;
    if (UnicodeUtils::checkUTF16Surrogate(units.get(), units.get() + count, true, &isPair) != Success)
        NR_THROW(EncodingException);
    // Counts extra units rather than bytes: 1 when the text starts with a surrogate pair.
    return isPair ? 1 : 0;
}

size_t UTF16Encoding::getCharacterCount(const void* bytes, size_t byteCount) const
{
    const size_t count = byteCount / 2;
    UnitView units(bytes, count);
    size_t chars = 0;
    if (UnicodeUtils::getUTF16CharCount(units.get(), count, true, &chars) != Success)
        NR_THROW(EncodingException);
    return chars;
}

void UTF16Encoding::UTF16Decoder::convertToUTF16(const void* bytes, size_t byteCount, WideChar* dst,
    size_t capacity, size_t* bytesWritten, size_t* charsWritten)
{
    *bytesWritten = 0;
    *charsWritten = 0;
    if (byteCount == 0) return;
    const auto* src = static_cast<const uint8_t*>(bytes);
    size_t left = byteCount;
    size_t room = capacity;
    WideChar* out = dst;

    // A high surrogate is held back until its partner arrives, so a pair is written whole and
    // counts as 4 bytes and one character. For U+1F600 cut as 3D D8 00 and DE, the first call
    // holds 0xD83D and the odd byte 00 and writes nothing; the second forms 0xDE00 and writes both
    // units.
    auto take = [&](uint16_t unit) {
        if (m_heldHigh != 0) {
            if (!UnicodeUtils::isLowSurrogate(unit)) NR_THROW(EncodingException);
            // The destination being full would lose the input silently.
            if (room < 2) NR_THROW(EncodingException);
            *out++ = static_cast<WideChar>(m_heldHigh);
            *out++ = static_cast<WideChar>(unit);
            room -= 2;
            m_heldHigh = 0;
            *bytesWritten += 4;
            *charsWritten += 1;
        } else if (UnicodeUtils::isHighSurrogate(unit)) {
            m_heldHigh = unit;
        } else {
            if (room < 1) NR_THROW(EncodingException);
            *out++ = static_cast<WideChar>(unit);
            --room;
            *bytesWritten += 2;
            *charsWritten += 1;
        }
    };

    uint16_t first = 0;
    bool haveFirst = false;
    if (m_hasOddByte) {
        first = static_cast<uint16_t>(m_oddByte | (src[0] << 8));
        haveFirst = true;
        m_hasOddByte = false;
        ++src;
        --left;
    }
    if (left % 2 != 0) {
        m_oddByte = src[left - 1];
        m_hasOddByte = true;
        --left;
    }
    if (haveFirst) take(first);
    for (size_t i = 0; i < left; i += 2) take(static_cast<uint16_t>(src[i] | (src[i + 1] << 8)));
}

void UTF16Encoding::UTF16Decoder::reset()
{
    m_substitutions = 0;
    m_oddByte = 0;
    m_hasOddByte = false;
    m_heldHigh = 0;
}

void UTF16Encoding::UTF16Encoder::convertFromUTF16(
    const WideChar* units, size_t count, void* dst, size_t size, size_t* bytesWritten, size_t* charsWritten)
{
    *bytesWritten = 0;
    *charsWritten = 0;
    if (size < count * 2) NR_THROW(ArgumentException);
    if (count > 0) std::memcpy(dst, units, count * 2);
    size_t chars = 0;
    // Strict counting also validates: a lone surrogate throws, including a high one at the very
    // end, though dst has been filled by then.
    if (UnicodeUtils::getUTF16CharCount(units, count, true, &chars) != Success) NR_THROW(EncodingException);
    *bytesWritten = count * 2;
    *charsWritten = chars;
}

} // namespace Nerova
