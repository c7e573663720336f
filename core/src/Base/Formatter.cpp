/*
 * Implements printf-style formatting for narrow and UTF-16 output through one template, formatAll.
 * It parses each conversion into a FieldFormat and a Size, takes the matching argument and hands
 * it to a formatter for integers, floats, strings or characters. All of them write through Output,
 * which stores what fits and counts what the full text needs. The result is that count without the
 * terminator, so a value not below the capacity means the text was cut; -1 means the format was
 * refused or the count exceeds an int. The public functions differ in character width, decimal
 * separator and how arguments arrive.
 */
#include <Nerova/Base/Formatter.h>

#include <Nerova/Base/Locale.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <type_traits>

namespace Nerova {

namespace {

// Collects output units: writes while there is room (one unit is kept for
// the terminator) and counts every unit the full result needs.
template <typename C>
struct Output {
    C* buffer;
    size_t capacity;
    // Keeps growing after the buffer is full, which is how the needed length is found in the same
    // pass.
    size_t count = 0;

    // With a capacity of 4, "hello" stores "hel" and count reaches 5; terminate then puts the zero
    // at index 3. A capacity of 0 stores nothing, so the buffer may then be null.
    void put(C unit) noexcept
    {
        if (count + 1 < capacity) {
            buffer[count] = unit;
        }
        ++count;
    }

    void repeat(C unit, size_t times) noexcept
    {
        for (size_t i = 0; i < times; ++i) {
            put(unit);
        }
    }

    // Must run once after the last put, as put never writes a terminator.
    void terminate() noexcept
    {
        if (capacity > 0) {
            buffer[count < capacity ? count : capacity - 1] = 0;
        }
    }
};

constexpr char32_t Replacement = 0xFFFD;

// Reads one code point of UTF-8; an ill-formed byte gives U+FFFD and
// consumes that byte alone.
char32_t decodeUtf8(const unsigned char*& p) noexcept
{
    const unsigned char lead = *p++;
    if (lead < 0x80) {
        return lead;
    }
    int extra;
    char32_t cp;
    char32_t min;
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1, cp = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2, cp = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3, cp = lead & 0x07, min = 0x10000;
    } else {
        return Replacement;
    }
    // Looks ahead with a second pointer, so that a failed sequence leaves p just behind the lead
    // byte and the following bytes are decoded afresh. A terminator fails the continuation test
    // and stops the read.
    const unsigned char* q = p;
    for (int i = 0; i < extra; ++i, ++q) {
        if ((*q & 0xC0) != 0x80) {
            return Replacement;
        }
        cp = (cp << 6) | (*q & 0x3F);
    }
    // Rejects overlong forms, values beyond U+10FFFF and surrogates. E3 81 82 passes as 0x3042,
    // which is above the minimum of 0x800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return Replacement;
    }
    p = q;
    return cp;
}

// Reads one code point of UTF-16; an unpaired surrogate gives U+FFFD.
char32_t decodeUtf16(const char16_t*& p) noexcept
{
    const char16_t unit = *p++;
    // Looking at the next unit is allowed even at the end, since the terminator is no low
    // surrogate. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    if (unit >= 0xD800 && unit <= 0xDBFF && *p >= 0xDC00 && *p <= 0xDFFF) {
        return 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(*p++) - 0xDC00);
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) {
        return Replacement;
    }
    return unit;
}

// Encodes one code point in the output's width; returns the unit count.
int encode(char32_t cp, char* out) noexcept
{
    // The caller provides room for four units. 0x3042 becomes E3 81 82: the top 4 bits, then two
    // groups of 6.
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

int encode(char32_t cp, char16_t* out) noexcept
{
    if (cp < 0x10000) {
        out[0] = static_cast<char16_t>(cp);
        return 1;
    }
    // The remaining 20 bits are split in halves of 10: 0x1F600 leaves 0xF600, which gives D83D and
    // DE00.
    cp -= 0x10000;
    out[0] = static_cast<char16_t>(0xD800 + (cp >> 10));
    out[1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    return 2;
}

// Walks a terminated text of either width as units of the output width,
// never splitting a character, up to `limit` units. Calls emit(unit) for
// each unless `emit` is null; returns the number of units.
template <typename Dst, typename Src>
size_t convertText(const Src* text, size_t limit, Output<Dst>* out) noexcept
{
    // Called with a null `out` to measure and with a real one to write; both runs take the same
    // path, so the measured width matches what is written.
    size_t used = 0;
    while (*text) {
        Dst units[4];
        int n;
        // Text that already has the output width is copied unit by unit, without decoding or
        // replacing anything.
        if constexpr (std::is_same_v<Src, Dst>) {
            units[0] = *text++;
            n = 1;
        } else if constexpr (std::is_same_v<Src, char>) {
            const auto* p = reinterpret_cast<const unsigned char*>(text);
            const char32_t cp = decodeUtf8(p);
            text = reinterpret_cast<const char*>(p);
            n = encode(cp, units);
        } else {
            const char32_t cp = decodeUtf16(text);
            n = encode(cp, units);
        }
        // A character that would pass the limit is left out whole. With a limit of 4, two
        // characters of three UTF-8 bytes each yield only the first.
        if (used + static_cast<size_t>(n) > limit) {
            break;
        }
        if (out) {
            for (int i = 0; i < n; ++i) {
                out->put(units[i]);
            }
        }
        used += static_cast<size_t>(n);
    }
    return used;
}

// The flags, width and precision of one conversion, built anew for each % in the format.
struct FieldFormat {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    bool zero = false;
    int width = 0;
    // Differs from 0, which is an explicit precision and, for example, prints the integer 0 as no
    // digits.
    int precision = -1; // none
};

// The argument size chosen by the length modifier. It decides which type va_arg reads, so a wrong
// mapping would also upset the arguments after it.
enum class Size { Default, Char, Short, Long64, Pointer, LongDouble, Narrow, Wide };

// Called before and after each field with the same length. Only one of the two calls writes: the
// first for right alignment, the second when `left` is set.
template <typename C>
void pad(Output<C>& out, const FieldFormat& field, size_t length, bool before) noexcept
{
    if (field.width > 0 && static_cast<size_t>(field.width) > length && field.left != before) {
        out.repeat(C(' '), static_cast<size_t>(field.width) - length);
    }
}

template <typename C>
void putAscii(Output<C>& out, const char* text, size_t length) noexcept
{
    for (size_t i = 0; i < length; ++i) {
        // Goes through unsigned char so that a signed char is not sign-extended when widened.
        out.put(static_cast<C>(static_cast<unsigned char>(text[i])));
    }
}

template <typename C>
void formatInteger(
    Output<C>& out, const FieldFormat& field, uint64_t magnitude, bool negative, bool isSigned, char conv)
{
    // The sign arrives separately from the magnitude, so one unsigned loop serves every
    // conversion. Only 'x' gives lower case digits; 'p' uses upper case.
    const unsigned base = conv == 'o' ? 8 : (conv == 'x' || conv == 'X' || conv == 'p') ? 16 : 10;
    const char* digitSet = conv == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
    // Filled from the lowest digit up. The longest case, 64 bits in octal, takes 22 digits.
    char digits[24];
    size_t count = 0;
    for (uint64_t v = magnitude; v != 0; v /= base) {
        digits[count++] = digitSet[v % base];
    }
    // Zero runs no loop and leaves count at 0. The default minimum of 1 then prints "0", while a
    // precision of 0 prints nothing.
    size_t minDigits = field.precision >= 0 ? static_cast<size_t>(field.precision) : 1;
    // Skipped when the precision already forces a leading zero: %#.5o of 8 is 00010 without an
    // extra one.
    if (conv == 'o' && field.alternate && minDigits <= count) {
        minDigits = count + 1; // a leading 0 marks octal
    }
    const size_t zeros = minDigits > count ? minDigits - count : 0;

    char prefix[2];
    size_t prefixLength = 0;
    if (isSigned) {
        if (negative) {
            prefix[prefixLength++] = '-';
        } else if (field.plus) {
            prefix[prefixLength++] = '+';
        } else if (field.space) {
            prefix[prefixLength++] = ' ';
        }
    } else if (field.alternate && magnitude != 0 && (conv == 'x' || conv == 'X')) {
        prefix[prefixLength++] = '0';
        prefix[prefixLength++] = conv;
    }

    size_t length = prefixLength + zeros + count;
    size_t padZeros = 0;
    // Zero padding applies only without left alignment and without a precision. %+08d of 42 has
    // length 3, so five zeros go between sign and digits: +0000042.
    if (field.zero && !field.left && field.precision < 0 && field.width > 0 &&
        static_cast<size_t>(field.width) > length) {
        padZeros = static_cast<size_t>(field.width) - length;
        length += padZeros;
    }
    pad(out, field, length, true);
    putAscii(out, prefix, prefixLength);
    out.repeat(C('0'), zeros + padZeros);
    while (count > 0) {
        out.put(static_cast<C>(digits[--count]));
    }
    pad(out, field, length, false);
}

// A locale-free C locale for the numeric conversion of one number.
locale_t numericLocale() noexcept
{
    // Created once, on first use, and kept for the life of the process. It may be null if creation
    // fails, which formatFloat tests for.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// One number through the C library, with or without a precision argument.
template <typename V>
int convertNumber(char* text, size_t capacity, const char* pattern, int precision, V value)
{
    // The pattern holds ".*" exactly when the precision is not negative, so the two calls keep the
    // arguments in step with it.
    return precision >= 0 ? std::snprintf(text, capacity, pattern, precision, value)
                          : std::snprintf(text, capacity, pattern, value);
}

template <typename C>
void formatFloat(
    Output<C>& out, const FieldFormat& field, long double value, bool isLong, char conv, const C* separator)
{
    // The C library converts the number alone (no width), under the C
    // locale; the decimal separator and the padding are applied here.
    char pattern[16];
    // The pattern is rebuilt without the zero and left flags and the width, which are handled
    // below. Even with every part present it takes 9 of the 16 characters.
    size_t p = 0;
    pattern[p++] = '%';
    if (field.plus) pattern[p++] = '+';
    if (field.space) pattern[p++] = ' ';
    if (field.alternate) pattern[p++] = '#';
    if (field.precision >= 0) {
        pattern[p++] = '.';
        pattern[p++] = '*';
    }
    if (isLong) pattern[p++] = 'L';
    pattern[p++] = conv;
    pattern[p] = 0;

    // Precision beyond what a double can show only adds zeros; the cap
    // keeps the number within the local buffer. Without a precision each
    // conversion takes its own default (hexadecimal shows every digit).
    const int precision = field.precision > 500 ? 500 : field.precision;
    char text[1400];
    int length;
    // uselocale changes the calling thread only. The previous locale is restored after the
    // conversion, so the caller's settings are not disturbed.
    const locale_t previous = numericLocale() ? uselocale(numericLocale()) : nullptr;
    if (isLong) {
        length = convertNumber(text, sizeof text, pattern, precision, value);
        // snprintf returns the length it would have needed, so this detects a cut number. p - 1 is
        // the conversion letter, which changes to exponent form while the rest of the pattern
        // stays.
        if (length >= static_cast<int>(sizeof text)) {
            // Only a huge long double in fixed notation gets here.
            pattern[p - 1] = conv == 'F' ? 'E' : 'e';
            length = convertNumber(text, sizeof text, pattern, precision, value);
        }
    } else {
        // The value was read as a double, so casting it back loses nothing. The largest one has
        // 309 integer digits and fits with 500 decimals.
        length = convertNumber(text, sizeof text, pattern, precision, static_cast<double>(value));
    }
    if (previous) {
        uselocale(previous);
    }
    if (length < 0) {
        length = 0;
    }
    if (length >= static_cast<int>(sizeof text)) {
        length = sizeof text - 1;
    }

    size_t separatorLength = 0;
    while (separator[separatorLength]) {
        ++separatorLength;
    }
    const char* dot = static_cast<const char*>(std::memchr(text, '.', static_cast<size_t>(length)));
    // The dot is replaced by the separator, so the width calculation must count the separator's
    // units instead. A two-unit separator makes the total one longer.
    size_t total = static_cast<size_t>(length) + (dot ? separatorLength - 1 : 0);

    // Zeros go after the sign and any 0x prefix, and only into a number.
    size_t signLength = (text[0] == '-' || text[0] == '+' || text[0] == ' ') ? 1 : 0;
    // Moves past "0x" so that the padding zeros come after it, as in 0x001.8p+0. Infinity and NaN
    // do not start with '0' and are left alone.
    if ((conv == 'a' || conv == 'A') && length > static_cast<int>(signLength + 1) &&
        text[signLength] == '0') {
        signLength += 2;
    }
    size_t padZeros = 0;
    // Infinity and NaN are padded with spaces by pad even when the zero flag is set.
    if (field.zero && !field.left && std::isfinite(value) && field.width > 0 &&
        static_cast<size_t>(field.width) > total) {
        padZeros = static_cast<size_t>(field.width) - total;
        total += padZeros;
    }
    pad(out, field, total, true);
    putAscii(out, text, signLength);
    out.repeat(C('0'), padZeros);
    // Starts after the part already written. The dot is recognised by its position, and the
    // separator goes out in its place.
    for (int i = static_cast<int>(signLength); i < length; ++i) {
        if (text + i == dot) {
            for (size_t s = 0; s < separatorLength; ++s) {
                out.put(separator[s]);
            }
        } else {
            out.put(static_cast<C>(static_cast<unsigned char>(text[i])));
        }
    }
    pad(out, field, total, false);
}

template <typename C, typename Src>
void formatString(Output<C>& out, const FieldFormat& field, const Src* text)
{
    static constexpr Src nullText[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
    // A null pointer prints as "(null)" and obeys the precision like other text: %.3s gives "(nu".
    if (!text) {
        text = nullText;
    }
    const size_t limit = field.precision >= 0 ? static_cast<size_t>(field.precision) : SIZE_MAX;
    // Left padding needs the converted length before anything is written, so the text is measured
    // first. Without a width that extra pass is skipped.
    const size_t length = field.width > 0 ? convertText<C>(text, limit, static_cast<Output<C>*>(nullptr)) : 0;
    pad(out, field, length, true);
    convertText<C>(text, limit, &out);
    pad(out, field, length, false);
}

// `value` is the promoted argument; `wideArgument` tells whether it holds a UTF-16 unit or a byte.
// The width counts output units, so a character of three UTF-8 bytes fills three columns.
template <typename C>
void formatCharacter(Output<C>& out, const FieldFormat& field, int value, bool wideArgument)
{
    C units[4];
    int n;
    if (wideArgument) {
        const char16_t unit = static_cast<char16_t>(value);
        if constexpr (std::is_same_v<C, char16_t>) {
            units[0] = unit;
            n = 1;
        } else {
            // A single unit cannot carry a surrogate pair, so half of one becomes a question mark
            // in narrow output.
            n = encode(unit >= 0xD800 && unit <= 0xDFFF ? U'?' : char32_t(unit), units);
        }
    } else {
        const unsigned char byte = static_cast<unsigned char>(value);
        if constexpr (std::is_same_v<C, char>) {
            units[0] = static_cast<char>(byte);
            n = 1;
        } else {
            // A byte above ASCII has no meaning on its own here and becomes U+FFFD.
            units[0] = byte < 0x80 ? char16_t(byte) : char16_t(Replacement);
            n = 1;
        }
    }
    pad(out, field, static_cast<size_t>(n), true);
    for (int i = 0; i < n; ++i) {
        out.put(units[i]);
    }
    pad(out, field, static_cast<size_t>(n), false);
}

// Moves p past the digits. No digits give 0, so "%.f" means a precision of 0 and a missing width
// means none.
template <typename C>
int parseNumber(const C*& p) noexcept
{
    long long value = 0;
    while (*p >= C('0') && *p <= C('9')) {
        value = value * 10 + (*p++ - C('0'));
        // Clamped after every digit, so the next multiplication by 10 stays within long long
        // however many digits follow.
        if (value > INT_MAX) {
            value = INT_MAX;
        }
    }
    return static_cast<int>(value);
}

// Arguments are taken strictly in format order: a starred width, a starred precision, then the
// value.
template <typename C>
int formatAll(C* buffer, size_t capacity, const C* separator, const C* format, va_list source) noexcept
{
    Output<C> out{buffer, capacity};
    // A null format still leaves the buffer terminated.
    if (!format) {
        out.terminate();
        return -1;
    }
    va_list args;
    // Reads from a copy, so the caller's va_list is not advanced.
    va_copy(args, source);
    bool refused = false;
    constexpr bool wideFormat = std::is_same_v<C, char16_t>;

    for (const C* p = format; *p && !refused;) {
        if (*p != C('%')) {
            out.put(*p++);
            continue;
        }
        ++p;
        FieldFormat field;
        // Flags may come in any order and may repeat. Leading zeros are taken here as the flag, so
        // %08d has a width of 8.
        for (bool flag = true; flag;) {
            switch (*p) {
            case C('-'):
                field.left = true;
                ++p;
                break;
            case C('+'):
                field.plus = true;
                ++p;
                break;
            case C(' '):
                field.space = true;
                ++p;
                break;
            case C('#'):
                field.alternate = true;
                ++p;
                break;
            case C('0'):
                field.zero = true;
                ++p;
                break;
            default:
                flag = false;
                break;
            }
        }
        if (*p == C('*')) {
            ++p;
            const int width = va_arg(args, int);
            // A negative starred width means left alignment with its absolute value. INT_MIN has
            // no positive int counterpart, so INT_MAX takes its place.
            if (width < 0) {
                field.left = true;
                field.width = width == INT_MIN ? INT_MAX : -width;
            } else {
                field.width = width;
            }
        } else {
            field.width = parseNumber(p);
        }
        if (*p == C('.')) {
            ++p;
            if (*p == C('*')) {
                ++p;
                const int precision = va_arg(args, int);
                // A negative starred precision counts as no precision at all.
                field.precision = precision < 0 ? -1 : precision;
            } else {
                field.precision = parseNumber(p);
            }
        }

        Size size = Size::Default;
        switch (*p) {
        case C('h'):
            ++p;
            size = Size::Short;
            if (*p == C('h')) {
                ++p;
                size = Size::Char;
            }
            break;
        case C('l'):
            ++p;
            size = Size::Wide; // `l` alone: 32-bit integers, wide text
            if (*p == C('l')) {
                ++p;
                size = Size::Long64;
            }
            break;
        case C('w'):
            ++p;
            size = Size::Wide;
            break;
        case C('L'):
            ++p;
            size = Size::LongDouble;
            break;
        case C('j'):
            ++p;
            size = Size::Long64;
            break;
        case C('z'):
        case C('t'):
            ++p;
            size = Size::Pointer;
            break;
        case C('I'):
            ++p;
            // Digits count as part of the modifier only as the exact pairs 64 or 32. The second
            // look is reached only after the first character matched, so it never passes the
            // terminator.
            if (p[0] == C('6') && p[1] == C('4')) {
                p += 2;
                size = Size::Long64;
            } else if (p[0] == C('3') && p[1] == C('2')) {
                p += 2;
                size = Size::Default;
            } else {
                size = Size::Pointer;
            }
            break;
        default:
            break;
        }

        const C conv = *p;
        // The format ended inside a conversion, as in "50%". It is refused, and the text produced
        // before it stays in the buffer.
        if (conv == 0) {
            refused = true;
            break;
        }
        ++p;
        switch (conv) {
        case C('%'):
            out.put(C('%'));
            break;
        case C('d'):
        case C('i'): {
            int64_t value;
            switch (size) {
            case Size::Char:
                // Arguments narrower than int are promoted when passed, so they are read as int
                // and cut back: %hhd of 300 prints 44.
                value = static_cast<signed char>(va_arg(args, int));
                break;
            case Size::Short:
                value = static_cast<short>(va_arg(args, int));
                break;
            case Size::Long64:
                value = va_arg(args, long long);
                break;
            case Size::Pointer:
                value = va_arg(args, ptrdiff_t);
                break;
            default:
                value = va_arg(args, int);
                break;
            }
            // Negating in unsigned arithmetic also works for the lowest 64-bit value, whose
            // magnitude does not fit in int64_t.
            const uint64_t magnitude =
                value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
            formatInteger(out, field, magnitude, value < 0, true, 'd');
            break;
        }
        case C('u'):
        case C('o'):
        case C('x'):
        case C('X'): {
            uint64_t value;
            switch (size) {
            case Size::Char:
                // The same cut for unsigned values: %hhu of 300 prints 44.
                value = static_cast<unsigned char>(va_arg(args, unsigned));
                break;
            case Size::Short:
                value = static_cast<unsigned short>(va_arg(args, unsigned));
                break;
            case Size::Long64:
                value = va_arg(args, unsigned long long);
                break;
            case Size::Pointer:
                value = va_arg(args, size_t);
                break;
            default:
                value = va_arg(args, unsigned);
                break;
            }
            formatInteger(out, field, value, false, false, static_cast<char>(conv));
            break;
        }
        case C('p'): {
            FieldFormat pointerField = field;
            // A fixed precision pads the address with zeros to the full pointer size, 16 digits
            // for 8-byte pointers, and makes the zero flag ineffective. Null therefore prints as
            // all zeros.
            pointerField.precision = static_cast<int>(2 * sizeof(void*));
            pointerField.alternate = false;
            formatInteger(
                out, pointerField, reinterpret_cast<uintptr_t>(va_arg(args, void*)), false, false, 'p');
            break;
        }
        case C('f'):
        case C('F'):
        case C('e'):
        case C('E'):
        case C('g'):
        case C('G'):
        case C('a'):
        case C('A'): {
            const bool isLong = size == Size::LongDouble;
            // The two types are passed differently, so the L modifier must match the argument. A
            // float arrives as a double.
            const long double value = isLong ? va_arg(args, long double) : va_arg(args, double);
            formatFloat(out, field, value, isLong, static_cast<char>(conv), separator);
            break;
        }
        case C('c'):
        case C('C'): {
            // Lower case follows the width of the format and upper case takes the opposite: in a
            // wide format %c is wide and %C narrow, in a narrow one the reverse. An h or l/w
            // modifier overrides this.
            bool wide = (conv == C('c')) == wideFormat;
            if (size == Size::Short || size == Size::Char) {
                wide = false;
            } else if (size == Size::Wide) {
                wide = true;
            }
            formatCharacter(out, field, va_arg(args, int), wide);
            break;
        }
        case C('s'):
        case C('S'): {
            // The same rule as for characters. It decides the pointer type read, so %s in a wide
            // format expects UTF-16 text unless an h precedes it.
            bool wide = (conv == C('s')) == wideFormat;
            if (size == Size::Short || size == Size::Char) {
                wide = false;
            } else if (size == Size::Wide) {
                wide = true;
            }
            if (wide) {
                formatString(out, field, va_arg(args, const char16_t*));
            } else {
                formatString(out, field, va_arg(args, const char*));
            }
            break;
        }
        default:
            // `%n` would write through an argument: refused like any
            // conversion this formatter does not know.
            refused = true;
            break;
        }
    }
    va_end(args);
    // Runs for refused formats too, so the text before the bad conversion is left terminated.
    out.terminate();
    if (refused || out.count > static_cast<size_t>(INT_MAX)) {
        return -1;
    }
    return static_cast<int>(out.count);
}

constexpr char narrowDot[] = ".";
constexpr char16_t wideDot[] = u".";

} // namespace

// This overload and the next print a dot whatever the process locale is.
int formatText(char* buffer, size_t capacity, const char* format, va_list args) noexcept
{
    return formatAll(buffer, capacity, narrowDot, format, args);
}

int formatText(char16_t* buffer, size_t capacity, const char16_t* format, va_list args) noexcept
{
    return formatAll(buffer, capacity, wideDot, format, args);
}

// Takes the separator from the given locale. It affects floating-point conversions only; integers
// and strings come out the same.
int formatText(char* buffer, size_t capacity, const Locale& locale, const char* format, va_list args) noexcept
{
    return formatAll(buffer, capacity, locale.getDecimalSeparator(), format, args);
}

int formatText(
    char16_t* buffer, size_t capacity, const Locale& locale, const char16_t* format, va_list args) noexcept
{
    return formatAll(buffer, capacity, locale.getWideDecimalSeparator(), format, args);
}

// For callers with plain arguments rather than a va_list; the result has the same meaning as that
// of formatText.
int formatTextTo(char* buffer, size_t capacity, const char* format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    const int result = formatText(buffer, capacity, format, args);
    va_end(args);
    return result;
}

int formatTextTo(char16_t* buffer, size_t capacity, const char16_t* format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    const int result = formatText(buffer, capacity, format, args);
    va_end(args);
    return result;
}

} // namespace Nerova
