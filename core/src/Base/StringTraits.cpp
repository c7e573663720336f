/*
 * Provides the character-level routines behind GenericString: measuring, comparing, searching from
 * the end and cutting raw text of either width. Case-insensitive work folds both sides through
 * toUpper, one character at a time, so folding never changes a length. Negative lengths are
 * replaced by strLen's result, while explicit lengths let endsWith and lastIndexOf look past
 * embedded zeros.
 */
#include <Nerova/Base/StringTraits.h>

#include <Nerova/Base/Exception.h>
#include <Nerova/Base/String.h>

namespace Nerova::StringTraits {

namespace {

// Pairs of capital and small letter next to each other in one block.
bool inPairRange(char16_t ch, char16_t first, char16_t last, bool smallIsOdd)
{
    // Parity tells the small letter from the capital: with smallIsOdd, 0x101 passes and 0x100 does
    // not. Callers then subtract 1 to reach the capital.
    return ch >= first && ch <= last && ((ch & 1) != 0) == smallIsOdd;
}

// Goes through the unsigned type of the same width, so a char of 0xE9 becomes 233 and sorts after
// ASCII even where char is signed.
template <typename T>
unsigned unitOf(T ch)
{
    return static_cast<std::make_unsigned_t<T>>(ch);
}

template <typename T>
unsigned folded(T ch, bool fold)
{
    return unitOf(fold ? toUpper(ch) : ch);
}

// Compares exactly `count` characters that are known to exist.
template <typename T>
bool rangeEquals(const T* a, const T* b, int count, bool fold)
{
    for (int i = 0; i < count; ++i) {
        if (folded(a[i], fold) != folded(b[i], fold)) {
            return false;
        }
    }
    return true;
}

} // namespace

char toUpper(char ch) noexcept
{
    // Bytes above 0x7F belong to multibyte characters: never folded.
    return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - ('a' - 'A')) : ch;
}

// Maps one unit to one unit by fixed ranges, independent of the locale. Characters outside the
// ranges come back unchanged.
char16_t toUpper(char16_t ch) noexcept
{
    if (ch < 0x80) {
        return ch >= u'a' && ch <= u'z' ? static_cast<char16_t>(ch - 0x20) : ch;
    }
    if (ch < 0x100) {
        // 0xF7 is the division sign, which sits among the letters but has no capital.
        if (ch >= 0xE0 && ch <= 0xFE && ch != 0xF7) {
            return static_cast<char16_t>(ch - 0x20);
        }
        if (ch == 0xB5) {
            return 0x39C; // micro sign -> capital mu
        }
        if (ch == 0xFF) {
            return 0x178;
        }
        return ch;
    }
    if (ch < 0x180) {
        // Must precede the pair ranges, which would turn 0x131 into 0x130.
        if (ch == 0x131) {
            return u'I'; // dotless i
        }
        if (ch == 0x17F) {
            return u'S'; // long s
        }
        // The small letter is odd in some blocks and even in others: 0x101 becomes 0x100, but
        // 0x13A becomes 0x139. 0x138 and 0x149 lie between the blocks and stay as they are.
        if (inPairRange(ch, 0x100, 0x137, true) || inPairRange(ch, 0x139, 0x148, false) ||
            inPairRange(ch, 0x14A, 0x177, true) || inPairRange(ch, 0x179, 0x17E, false)) {
            return static_cast<char16_t>(ch - 1);
        }
        return ch;
    }
    if (ch >= 0x3AC && ch <= 0x3CE) {
        if (ch == 0x3AC) {
            return 0x386;
        }
        // The accented letters 0x3AD to 0x3AF become 0x388 to 0x38A.
        if (ch <= 0x3AF) {
            return static_cast<char16_t>(ch - 0x25);
        }
        // Tested before the general range, where subtracting 0x20 would give 0x3A2, not a letter.
        if (ch == 0x3C2) {
            return 0x3A3; // final sigma
        }
        if (ch >= 0x3B1 && ch <= 0x3CB) {
            return static_cast<char16_t>(ch - 0x20);
        }
        if (ch == 0x3CC) {
            return 0x38C;
        }
        // 0x3CD and 0x3CE become 0x38E and 0x38F.
        if (ch >= 0x3CD) {
            return static_cast<char16_t>(ch - 0x3F);
        }
        return ch;
    }
    if (ch >= 0x430 && ch <= 0x44F) {
        return static_cast<char16_t>(ch - 0x20);
    }
    // These capitals lie before the main Cyrillic block: 0x451 becomes 0x401.
    if (ch >= 0x450 && ch <= 0x45F) {
        return static_cast<char16_t>(ch - 0x50);
    }
    if (inPairRange(ch, 0x460, 0x481, true) || inPairRange(ch, 0x48A, 0x4BF, true) ||
        inPairRange(ch, 0x4D0, 0x52F, true)) {
        return static_cast<char16_t>(ch - 1);
    }
    if (ch >= 0xFF41 && ch <= 0xFF5A) {
        return static_cast<char16_t>(ch - 0x20); // full-width Latin
    }
    return ch;
}

template <typename T>
int strLen(const T* str) noexcept
{
    int length = 0;
    if (str) {
        while (str[length]) {
            ++length;
        }
    }
    return length;
}

// Null sorts before any text, even an empty one. A negative count compares up to the terminator
// and a count of 0 finds the texts equal. The result is the difference of the first unequal units,
// so "a" against "c" gives -2.
template <typename T>
int compare(const T* a, const T* b, int count, bool caseInsensitive) noexcept
{
    if (!a) {
        return b ? -1 : 0;
    }
    if (!b) {
        return 1;
    }
    for (int i = 0; count < 0 || i < count; ++i) {
        const unsigned ca = folded(a[i], caseInsensitive);
        const unsigned cb = folded(b[i], caseInsensitive);
        if (ca != cb) {
            return static_cast<int>(ca) - static_cast<int>(cb);
        }
        // Both units are zero here, so both texts end and nothing behind them may be read.
        if (ca == 0) {
            break;
        }
    }
    return 0;
}

// Unlike compare, null equals an empty text here, and a negative count compares nothing and
// returns 0.
template <typename T>
int strNICmp(const T* a, const T* b, int count) noexcept
{
    static constexpr T empty[1] = {0};
    return compare(a ? a : empty, b ? b : empty, count < 0 ? 0 : count, true);
}

template <typename T>
bool endsWith(const T* str, int strLength, const T* end, int endLength, CaseSensitivity cs) noexcept
{
    if (strLength < 0) {
        strLength = strLen(str);
    }
    if (endLength < 0) {
        endLength = strLen(end);
    }
    // An empty ending matches even a null text, so this comes before the null test.
    if (endLength == 0) {
        return true;
    }
    if (!str || endLength > strLength) {
        return false;
    }
    return rangeEquals(str + (strLength - endLength), end, endLength, cs == CaseSensitivity::CaseInsensitive);
}

// Searches backwards for a match lying wholly between `lower` and startIndex, the last character
// it may use. In "abcabc", "bc" with startIndex -1 and count 3 gives the window 3 to 5; the first
// position tried is 5 - 2 + 1 = 4, which matches.
template <typename T>
int lastIndexOf(
    const T* str, int strLength, const T* find, int findLength, int startIndex, int count, CaseSensitivity cs)
{
    static constexpr T empty[1] = {0};
    if (!str) {
        str = empty;
        strLength = 0;
    }
    if (!find) {
        find = empty;
        findLength = 0;
    }
    if (strLength < 0) {
        strLength = strLen(str);
    }
    if (findLength < 0) {
        findLength = strLen(find);
    }
    if (startIndex < 0) {
        startIndex = strLength - 1;
    }
    // An empty text has no valid index, so 0 and the -1 derived from a negative start are accepted
    // before the checks below.
    if (strLength == 0 && (startIndex == -1 || startIndex == 0)) {
        return findLength == 0 ? 0 : -1;
    }
    Verify(startIndex >= 0, __FILE__, __LINE__);
    Verify(startIndex < strLength, __FILE__, __LINE__);

    // Returns before the window check, so an empty search text is accepted even with a count of 0.
    if (findLength == 0 && count >= 0 && startIndex - count + 1 >= 0) {
        return startIndex;
    }
    // A count reaching past the start of the text searches to the start:
    // the window never extends before the text.
    int lower = count < 0 ? 0 : startIndex - count + 1;
    if (lower < 0) {
        lower = 0;
    }
    // An empty window (a count of 0) is a caller's error.
    Verify(lower <= startIndex, __FILE__, __LINE__);
    // A window shorter than the search text cannot hold a match.
    if (startIndex - lower + 1 < findLength) {
        return -1;
    }
    const bool fold = cs == CaseSensitivity::CaseInsensitive;
    for (int pos = startIndex - findLength + 1; pos >= lower; --pos) {
        if (rangeEquals(str + pos, find, findLength, fold)) {
            return pos;
        }
    }
    return -1;
}

// Copies at most `count` characters and stops earlier at the terminator: "abc" with 5 gives "abc".
template <typename T>
GenericString<T> left(const T* str, int count)
{
    if (!str || count <= 0) {
        return GenericString<T>();
    }
    int length = 0;
    while (length < count && str[length]) {
        ++length;
    }
    return GenericString<T>(str, length);
}

// The templates are defined in this file, so each width used elsewhere must be instantiated here.
template int strLen<char>(const char*) noexcept;
template int compare<char>(const char*, const char*, int, bool) noexcept;
template int strNICmp<char>(const char*, const char*, int) noexcept;
template bool endsWith<char>(const char*, int, const char*, int, CaseSensitivity) noexcept;
template int lastIndexOf<char>(const char*, int, const char*, int, int, int, CaseSensitivity);
template GenericString<char> left<char>(const char*, int);

template int strLen<char16_t>(const char16_t*) noexcept;
template int compare<char16_t>(const char16_t*, const char16_t*, int, bool) noexcept;
template int strNICmp<char16_t>(const char16_t*, const char16_t*, int) noexcept;
template bool endsWith<char16_t>(const char16_t*, int, const char16_t*, int, CaseSensitivity) noexcept;
template int lastIndexOf<char16_t>(const char16_t*, int, const char16_t*, int, int, int, CaseSensitivity);
template GenericString<char16_t> left<char16_t>(const char16_t*, int);

} // namespace Nerova::StringTraits
