/*
 * Checks, counts and converts Unicode text in UTF-8, UTF-16 and UTF-32. The convertChar functions
 * handle one character through UTF-32 and move the caller's position only on success; the buffer
 * conversions loop over them and report in options how far they got. Errors come back as results,
 * not exceptions: SourceExhausted means that the input ends inside a character, SourceIllegal that
 * it is malformed, TargetExhausted that the output is full. The functions keep no state, so
 * carrying a split character to the next call is up to the caller.
 */
#include <Nerova/Text/UnicodeUtils.h>

namespace Nerova {

namespace {

constexpr UTF32 kMaxCodePoint = 0x10FFFF;

// Marker bits of a lead byte by sequence length 1 to 4.
constexpr UTF8 kLeadMarker[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};

// Payload bits of the lead byte by sequence length 1 to 4.
constexpr UTF8 kLeadPayload[5] = {0x00, 0x7F, 0x1F, 0x0F, 0x07};

} // namespace

// Judges by the lead byte alone. Continuation bytes 0x80 to 0xBF give 0 like ASCII, and the
// lengths for 0xF8 and above have no legal form; isLegalUTF8 sorts both out.
int UnicodeUtils::getUTF8TrailingCount(UTF8 lead)
{
    if (lead < 0xC0) return 0;
    if (lead < 0xE0) return 1;
    if (lead < 0xF0) return 2;
    if (lead < 0xF8) return 3;
    if (lead < 0xFC) return 4;
    return 5;
}

bool UnicodeUtils::isLegalUTF8(const UTF8* src, size_t length)
{
    if (length < 1 || length > 4) return false;
    // Continuation bytes after the second one.
    for (size_t i = 2; i < length; ++i) {
        if (src[i] < 0x80 || src[i] > 0xBF) return false;
    }
    const UTF8 lead = src[0];
    if (length > 1) {
        // The second byte carries the limits that depend on the lead: E0 80 80 would be a
        // three-byte form of U+0000, so after E0 it has to be at least 0xA0.
        const UTF8 second = src[1];
        UTF8 low = 0x80;
        UTF8 high = 0xBF;
        switch (lead) {
        case 0xE0:
            low = 0xA0;
            break; // no overlong three-byte forms
        case 0xED:
            high = 0x9F;
            break; // no encoded surrogates
        case 0xF0:
            low = 0x90;
            break; // no overlong four-byte forms
        case 0xF4:
            high = 0x8F;
            break; // nothing above U+10FFFF
        default:
            break;
        }
        if (second < low || second > high) return false;
    }
    if (lead >= 0x80 && lead < 0xC2) return false;
    if (lead > 0xF4) return false;
    // The length must be the one the lead byte announces.
    return static_cast<size_t>(getUTF8TrailingCount(lead)) + 1 == length;
}

// Needs at least one unit at pos. A high surrogate at the end is reported as exhausted even when
// not strict, because its partner may still follow; otherwise a lone surrogate is illegal only
// when strict.
UTFConversionResult UnicodeUtils::checkUTF16Surrogate(
    const UTF16* pos, const UTF16* end, bool strict, bool* isPair)
{
    *isPair = false;
    const UTF16 unit = *pos;
    if (isHighSurrogate(unit)) {
        if (pos + 1 >= end) return SourceExhausted;
        if (isLowSurrogate(pos[1])) {
            *isPair = true;
            return Success;
        }
        return strict ? SourceIllegal : Success;
    }
    if (isLowSurrogate(unit) && strict) return SourceIllegal;
    return Success;
}

UTFConversionResult UnicodeUtils::checkUTF8Sequence(
    const UTF8* pos, const UTF8* end, bool strict, int* trailingCount)
{
    const int trailing = getUTF8TrailingCount(*pos);
    *trailingCount = trailing;
    // E2 82 leaves 2 bytes for a trailing count of 2, one short of the 3 needed. The count is
    // already stored, and UTF8Decoder relies on getting it in this case.
    if (end - pos <= trailing) return SourceExhausted;
    if (strict && !isLegalUTF8(pos, static_cast<size_t>(trailing) + 1)) return SourceIllegal;
    return Success;
}

UTFConversionResult UnicodeUtils::convertCharUTF8toUTF32(const UTF8** pos, const UTF8* end, UTF32* codePoint)
{
    const UTF8* p = *pos;
    const int trailing = getUTF8TrailingCount(*p);
    if (end - p <= trailing) return SourceExhausted;
    const size_t length = static_cast<size_t>(trailing) + 1;
    if (!isLegalUTF8(p, length)) return SourceIllegal;
    // For E2 82 AC the lead gives 2, then 2 << 6 | 0x02 is 0x82, then 0x82 << 6 | 0x2C is 0x20AC.
    UTF32 value = p[0] & kLeadPayload[length];
    for (size_t i = 1; i < length; ++i) value = (value << 6) | (p[i] & 0x3F);
    *codePoint = value;
    *pos = p + length;
    return Success;
}

UTFConversionResult UnicodeUtils::convertCharUTF32toUTF16(
    UTF32 codePoint, UTF16** pos, UTF16* end, UTFConversionOptions* /*options*/)
{
    UTF16* p = *pos;
    // Surrogate values are not refused here; convertUTF32toUTF16 filters them before it calls.
    if (codePoint <= 0xFFFF) {
        if (p >= end) return TargetExhausted;
        *p++ = static_cast<UTF16>(codePoint);
    } else if (codePoint <= kMaxCodePoint) {
        if (end - p < 2) return TargetExhausted;
        // 0x1F600 gives v = 0xF600, so 0x3D + 0xD800 = 0xD83D and 0x200 + 0xDC00 = 0xDE00.
        // Subtracting 0x10000 leaves the low ten bits alone, so they can be taken from codePoint.
        const UTF32 v = codePoint - 0x10000;
        *p++ = static_cast<UTF16>((v >> 10) + 0xD800);
        *p++ = static_cast<UTF16>((codePoint & 0x3FF) + 0xDC00);
    } else {
        return SourceIllegal; // no UTF-16 form
    }
    *pos = p;
    return Success;
}

UTFConversionResult UnicodeUtils::convertCharUTF16toUTF32(
    const UTF16** pos, const UTF16* end, UTFConversionOptions* options, UTF32* codePoint)
{
    const UTF16* p = *pos;
    const UTF16 unit = *p;
    if (!isSurrogate(unit)) {
        *codePoint = unit;
        *pos = p + 1;
        return Success;
    }
    if (isLowSurrogate(unit)) return SourceIllegal;
    if (p + 1 >= end) return SourceExhausted;
    const UTF16 next = p[1];
    if (isLowSurrogate(next)) {
        *codePoint = ((static_cast<UTF32>(unit) - 0xD800) << 10) + (next - 0xDC00) + 0x10000;
        *pos = p + 2;
        return Success;
    }
    // With a fallback set, a high surrogate without its partner passes as a value of its own, and
    // only that one unit is consumed.
    if (options != nullptr && options->ReplacementChar != 0) {
        *codePoint = unit;
        *pos = p + 1;
        return Success;
    }
    return SourceIllegal;
}

UTFConversionResult UnicodeUtils::convertCharUTF32toUTF8(
    UTF32 codePoint, UTF8** pos, UTF8* end, UTFConversionOptions* /*options*/)
{
    size_t length;
    if (codePoint < 0x80)
        length = 1;
    else if (codePoint < 0x800)
        length = 2;
    else if (codePoint <= 0xFFFF)
        length = 3;
    else if (codePoint <= kMaxCodePoint)
        length = 4;
    else
        return SourceIllegal;
    UTF8* p = *pos;
    // Tested before the first write, so a character is written whole or not at all.
    if (static_cast<size_t>(end - p) < length) return TargetExhausted;
    UTF32 v = codePoint;
    // Filled from the last byte to the first, six bits each. 0x20AC gives AC, then 82, and the
    // remaining 2 goes into the lead as E2.
    for (size_t i = length - 1; i > 0; --i) {
        p[i] = static_cast<UTF8>(0x80 | (v & 0x3F));
        v >>= 6;
    }
    p[0] = static_cast<UTF8>(kLeadMarker[length] | v);
    *pos = p + length;
    return Success;
}

UTFConversionResult UnicodeUtils::convertUTF16toUTF32(
    const UTF16* src, size_t count, UTF32* dst, size_t capacity, UTFConversionOptions* options)
{
    const UTF16* p = src;
    const UTF16* end = src + count;
    UTF32* out = dst;
    UTF32* outEnd = dst + capacity;
    UTFConversionResult result = Success;
    while (p < end) {
        // Reached only with input left, so an output that fits exactly still ends in Success.
        if (out >= outEnd) {
            result = TargetExhausted;
            break;
        }
        UTF32 codePoint = 0;
        result = convertCharUTF16toUTF32(&p, end, options, &codePoint);
        if (result != Success) break;
        *out++ = codePoint;
        // Added to, not set, so the caller has to start with cleared options.
        options->CharCount += 1;
    }
    options->ConvertedSourceLength = static_cast<size_t>(p - src);
    options->ConvertedTargetLength = static_cast<size_t>(out - dst);
    return result;
}

UTFConversionResult UnicodeUtils::convertUTF32toUTF16(
    const UTF32* src, size_t count, UTF16* dst, size_t capacity, UTFConversionOptions* options)
{
    const UTF32* p = src;
    const UTF32* end = src + count;
    UTF16* out = dst;
    UTF16* outEnd = dst + capacity;
    UTFConversionResult result = Success;
    for (; p < end; ++p) {
        UTF32 value = *p;
        bool replaced = false;
        if (isSurrogate(value) || value > kMaxCodePoint) {
            if (options->ReplacementChar == 0) {
                result = SourceIllegal;
                break;
            }
            value = static_cast<UTF32>(options->ReplacementChar);
            replaced = true;
        }
        result = convertCharUTF32toUTF16(value, &out, outEnd, options);
        if (result != Success) break;
        if (replaced) options->InvalidCharCount += 1;
        options->CharCount += 1;
    }
    options->ConvertedSourceLength = static_cast<size_t>(p - src);
    options->ConvertedTargetLength = static_cast<size_t>(out - dst);
    return result;
}

UTFConversionResult UnicodeUtils::getUTF16CharCount(
    const UTF16* src, size_t count, bool strict, size_t* charCount)
{
    const UTF16* p = src;
    const UTF16* end = src + count;
    size_t n = 0;
    UTFConversionResult result = Success;
    while (p < end) {
        const UTF16 unit = *p;
        // Pairs are skipped as a whole further down, so a low surrogate met here has no partner.
        // It is illegal even when not strict.
        if (isLowSurrogate(unit)) {
            result = SourceIllegal;
            break;
        }
        if (isHighSurrogate(unit)) {
            if (p + 1 >= end) {
                result = SourceExhausted;
                break;
            }
            if (isLowSurrogate(p[1])) {
                p += 2;
                ++n;
                continue;
            }
            if (strict) {
                result = SourceIllegal;
                break;
            }
        }
        ++p;
        ++n;
    }
    *charCount = n;
    return result;
}

UTFConversionResult UnicodeUtils::getUTF8CharCount(
    const UTF8* src, size_t count, bool strict, size_t* charCount)
{
    const UTF8* p = src;
    const UTF8* end = src + count;
    size_t n = 0;
    while (p < end) {
        int trailing = 0;
        UTFConversionResult result = checkUTF8Sequence(p, end, strict, &trailing);
        // Here charCount stays untouched on failure, while getUTF16CharCount stores the count
        // reached so far.
        if (result != Success) return result;
        p += trailing + 1;
        ++n;
    }
    if (charCount != nullptr) *charCount = n;
    return Success;
}

} // namespace Nerova
