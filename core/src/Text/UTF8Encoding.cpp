/*
 * Converts between UTF-8 and the UTF-16 intermediate form, one code point at a time. The decoder
 * gathers the bytes of a sequence in decodeByte and converts them when the last one is in, while
 * the encoder gathers a high surrogate and its partner; both keep unfinished parts between calls,
 * so input may be cut anywhere. When the encoding was made with a byte order mark, the decoder
 * also swallows a mark at the start of the text, and reset makes it look for one again. Malformed
 * input raises an EncodingException.
 */
#include <Nerova/Text/UTF8Encoding.h>

#include <Nerova/Base/Exception.h>
#include <Nerova/Text/UnicodeUtils.h>

namespace Nerova {

namespace {

constexpr UTF8 kMark[3] = {0xEF, 0xBB, 0xBF};

} // namespace

UTF8Encoding::UTF8Encoding(bool byteOrderMark) : m_byteOrderMark(byteOrderMark) { }

String UTF8Encoding::getName() const { return String(NR_T("UTF-8")); }

Decoder* UTF8Encoding::createDecoder() const { return new UTF8Decoder(m_byteOrderMark); }

Encoder* UTF8Encoding::createEncoder() const { return new UTF8Encoder(m_byteOrderMark); }

const char* UTF8Encoding::getPreamble() const { return "\xEF\xBB\xBF"; }

size_t UTF8Encoding::getCharacterCount(const void* bytes, size_t byteCount) const
{
    size_t count = 0;
    if (UnicodeUtils::getUTF8CharCount(static_cast<const UTF8*>(bytes), byteCount, true, &count) != Success)
        NR_THROW(EncodingException);
    return count;
}

int UTF8Encoding::getLeadExtraLength(const void* bytes, size_t byteCount) const
{
    if (byteCount == 0) return 0;
    const auto* p = static_cast<const UTF8*>(bytes);
    int trailing = 0;
    if (UnicodeUtils::checkUTF8Sequence(p, p + byteCount, true, &trailing) != Success)
        NR_THROW(EncodingException);
    // Counts bytes here: 2 for text that starts with E2 82 AC.
    return trailing;
}

// Returns the number of units written, or 0 while the sequence is unfinished. For E2 82 AC the
// first byte sets m_expected to 2, the next two bring it to 0, and U+20AC comes out as one unit.
size_t UTF8Encoding::UTF8Decoder::decodeByte(UTF8 byte, WideChar* out, WideChar* end)
{
    // A lead byte from 0xFC on announces five trailing bytes; the sixth byte of such a run is
    // refused here.
    if (m_heldCount == 5) NR_THROW(EncodingException, NR_T("Illegal UTF-8 char."));
    if (m_heldCount == 0) {
        int trailing = 0;
        // The result does not matter here: a lone lead byte is reported as exhausted, but its
        // trailing count is set all the same. A stray continuation byte has a count of 0 and is
        // rejected by the conversion below.
        UnicodeUtils::checkUTF8Sequence(&byte, &byte + 1, false, &trailing);
        m_expected = trailing;
        m_held[m_heldCount++] = byte;
    } else {
        m_held[m_heldCount++] = byte;
        --m_expected;
    }
    if (m_expected > 0) return 0;

    // Trailing bytes are checked only now that the sequence is complete.
    const UTF8* p = m_held;
    UTF32 codePoint = 0;
    if (UnicodeUtils::convertCharUTF8toUTF32(&p, m_held + m_heldCount, &codePoint) != Success)
        NR_THROW(EncodingException);
    UTFConversionOptions options{};
    options.ReplacementChar = m_fallbackChar;
    WideChar* o = out;
    if (UnicodeUtils::convertCharUTF32toUTF16(codePoint, &o, end, &options) != Success)
        NR_THROW(EncodingException);
    m_heldCount = 0;
    return static_cast<size_t>(o - out);
}

void UTF8Encoding::UTF8Decoder::convertToUTF16(const void* bytes, size_t byteCount, WideChar* dst,
    size_t capacity, size_t* bytesWritten, size_t* charsWritten)
{
    *bytesWritten = 0;
    *charsWritten = 0;
    const auto* src = static_cast<const UTF8*>(bytes);
    size_t i = 0;
    WideChar* out = dst;
    WideChar* end = dst + capacity;
    auto emit = [&](UTF8 byte) {
        const size_t units = decodeByte(byte, out, end);
        if (units > 0) {
            out += units;
            *bytesWritten += 2 * units;
            *charsWritten += 1;
        }
    };

    // A mark at the very start of the text is skipped. Bytes that begin like
    // one but are not are ordinary text and are decoded as such.
    while (m_byteOrderMark && !m_pastStart && i < byteCount) {
        const UTF8 byte = src[i];
        if (byte == kMark[m_markState]) {
            ++i;
            if (++m_markState == 3) {
                m_markState = 0;
                m_pastStart = true;
            }
            continue;
        }
        // The matched bytes may have come in an earlier call, so they are replayed from kMark, not
        // from src. For EF BC 81, which is U+FF01, EF is replayed and BC is left for the loop
        // below.
        const int32_t partial = m_markState;
        m_markState = 0;
        m_pastStart = true;
        for (int32_t k = 0; k < partial; ++k) emit(kMark[k]);
    }
    if (i < byteCount) m_pastStart = true;

    for (; i < byteCount; ++i) {
        const UTF8 byte = src[i];
        // ASCII outside a sequence is its own unit: the common case, taken
        // without the general path.
        if (byte < 0x80 && m_heldCount == 0 && out < end) {
            *out++ = byte;
            *bytesWritten += 2;
            *charsWritten += 1;
            continue;
        }
        // An ASCII byte that lands here with a full destination makes decodeByte throw instead of
        // being dropped; one inside a sequence makes that sequence malformed.
        emit(byte);
    }
}

void UTF8Encoding::UTF8Decoder::reset()
{
    m_substitutions = 0;
    m_markState = 0;
    m_pastStart = false;
    m_heldCount = 0;
    m_expected = 0;
}

void UTF8Encoding::UTF8Encoder::convertFromUTF16(
    const WideChar* units, size_t count, void* dst, size_t size, size_t* bytesWritten, size_t* charsWritten)
{
    *bytesWritten = 0;
    *charsWritten = 0;
    UTF8* out = static_cast<UTF8*>(dst);
    UTF8* end = out + size;
    for (size_t i = 0; i < count; ++i) {
        const uint16_t unit = units[i];
        if (UnicodeUtils::isHighSurrogate(unit)) {
            if (m_heldCount > 0) NR_THROW(EncodingException);
            m_held[m_heldCount++] = unit;
            continue;
        }
        if (UnicodeUtils::isLowSurrogate(unit)) {
            if (m_heldCount == 0) NR_THROW(EncodingException);
        } else if (m_heldCount > 0) {
            NR_THROW(EncodingException);
        }
        // The held high surrogate and this unit; the unit itself is not
        // stored, so a failure below leaves at most the high one held.
        WideChar pending[2] = {static_cast<WideChar>(m_held[0]), static_cast<WideChar>(unit)};
        if (m_heldCount == 0) pending[0] = static_cast<WideChar>(unit);
        // 1 for a unit that stands alone, 2 for a pair: 0xD83D held and 0xDE00 here become F0 9F
        // 98 80.
        const size_t pendingCount = static_cast<size_t>(m_heldCount) + 1;
        const WideChar* p = pending;
        UTFConversionOptions options{};
        options.ReplacementChar = m_fallbackChar;
        UTF32 codePoint = 0;
        if (UnicodeUtils::convertCharUTF16toUTF32(&p, pending + pendingCount, &options, &codePoint) !=
            Success)
            NR_THROW(EncodingException);
        UTF8* o = out;
        if (UnicodeUtils::convertCharUTF32toUTF8(codePoint, &o, end, &options) != Success)
            NR_THROW(EncodingException);
        // Released only after the bytes are out, so a full destination leaves the high surrogate
        // held.
        m_heldCount = 0;
        *bytesWritten += static_cast<size_t>(o - out);
        *charsWritten += 1;
        out = o;
    }
}

void UTF8Encoding::UTF8Encoder::reset()
{
    m_substitutions = 0;
    m_heldCount = 0;
}

} // namespace Nerova
