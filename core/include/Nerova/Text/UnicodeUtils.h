// The Unicode conversion primitives under the UTF coders: one character at a
// time or one run at a time, between UTF-8, UTF-16 and UTF-32, with the
// well-formedness rules of the Unicode Standard. Positions are pointers into
// caller buffers and every buffer is bounded by an end pointer or a count.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Nerova {

using UTF8 = uint8_t;
using UTF16 = char16_t;
using UTF32 = uint32_t;

/// Outcome of a primitive.
enum UTFConversionResult : int {
    Success = 0,
    /// The input ends inside a character.
    SourceExhausted = 1,
    /// No room for the next character.
    TargetExhausted = 2,
    /// An ill-formed or unconvertible character.
    SourceIllegal = 3,
};

/// In and out values of the conversions. Zero it and set ReplacementChar
/// before use.
struct UTFConversionOptions {
    /// In: the character substituted for an illegal one, 0 for none.
    int32_t ReplacementChar;
    /// Set by the run conversions: source units consumed.
    size_t ConvertedSourceLength;
    /// Set by the run conversions: target units written.
    size_t ConvertedTargetLength;
    /// Added to: characters written.
    size_t CharCount;
    /// Added to: substitutions made.
    size_t InvalidCharCount;
};

class UnicodeUtils {
public:
    UnicodeUtils() = delete;

    /// Trailing bytes announced by a UTF-8 lead byte (0 to 5).
    static int getUTF8TrailingCount(UTF8 lead);

    /// `isPair` is set when a high surrogate at `pos` is followed by a low
    /// one. A high surrogate as the last unit is SourceExhausted; when
    /// strict, a lone low surrogate or a high surrogate followed by another
    /// unit is SourceIllegal.
    static UTFConversionResult checkUTF16Surrogate(
        const UTF16* pos, const UTF16* end, bool strict, bool* isPair);

    /// `trailingCount` from the lead-byte table; SourceExhausted when the
    /// sequence runs past `end`; when strict, SourceIllegal for an ill-formed
    /// sequence.
    static UTFConversionResult checkUTF8Sequence(
        const UTF8* pos, const UTF8* end, bool strict, int* trailingCount);

    /// One UTF-8 sequence to its code point, advancing `*pos` past it on
    /// success.
    static UTFConversionResult convertCharUTF8toUTF32(const UTF8** pos, const UTF8* end, UTF32* codePoint);

    /// One code point to one unit or a surrogate pair at `*pos`.
    static UTFConversionResult convertCharUTF32toUTF16(
        UTF32 codePoint, UTF16** pos, UTF16* end, UTFConversionOptions* options);

    /// One character (a unit or a pair) to its code point. With a
    /// ReplacementChar in the options, a high surrogate followed by a unit
    /// that is not a low one yields the high surrogate itself.
    static UTFConversionResult convertCharUTF16toUTF32(
        const UTF16** pos, const UTF16* end, UTFConversionOptions* options, UTF32* codePoint);

    /// One code point (at most 0x10FFFF) to 1 to 4 UTF-8 bytes at `*pos`.
    static UTFConversionResult convertCharUTF32toUTF8(
        UTF32 codePoint, UTF8** pos, UTF8* end, UTFConversionOptions* options);

    /// Run conversions: stop at the first failure or with TargetExhausted
    /// when the destination is full; set the two lengths and add to the
    /// counts of the options.
    static UTFConversionResult convertUTF16toUTF32(
        const UTF16* src, size_t count, UTF32* dst, size_t capacity, UTFConversionOptions* options);
    static UTFConversionResult convertUTF32toUTF16(
        const UTF32* src, size_t count, UTF16* dst, size_t capacity, UTFConversionOptions* options);

    /// Characters in a UTF-16 run (a pair once). On failure the count so far
    /// is left in `charCount`.
    static UTFConversionResult getUTF16CharCount(
        const UTF16* src, size_t count, bool strict, size_t* charCount);

    /// Characters in a UTF-8 run; `charCount` (may be null) is stored only on
    /// success.
    static UTFConversionResult getUTF8CharCount(
        const UTF8* src, size_t count, bool strict, size_t* charCount);

    /// True when the 1 to 4 bytes form one well-formed UTF-8 sequence.
    static bool isLegalUTF8(const UTF8* src, size_t length);

    static bool isHighSurrogate(UTF32 unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
    static bool isLowSurrogate(UTF32 unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
    static bool isSurrogate(UTF32 unit) { return unit >= 0xD800 && unit <= 0xDFFF; }
};

} // namespace Nerova
