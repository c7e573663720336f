// Character-level text functions over both character types (char and
// char16_t). Case folding is the project's own, the same in every locale:
// ASCII for char (bytes of multibyte text are never folded), and ASCII,
// Latin-1, Latin Extended-A, Greek, Cyrillic and the full-width Latin
// letters for char16_t.
#pragma once

#include <cstdint>

namespace Nerova {

enum class CaseSensitivity : int {
    CaseSensitive = 0,
    CaseInsensitive = 1,
};

template <typename T>
class GenericString;

namespace StringTraits {

char toUpper(char ch) noexcept;
char16_t toUpper(char16_t ch) noexcept;

/// Length up to the terminator (0 for null).
template <typename T>
int strLen(const T* str) noexcept;

/// Compares at most `count` characters (negative: no limit). A null text
/// sorts before any other and two nulls are equal; stops after the first
/// terminator both share. Returns the difference of the first differing
/// characters (folded when `caseInsensitive`) as unsigned code units, or 0.
template <typename T>
int compare(const T* a, const T* b, int count = -1, bool caseInsensitive = false) noexcept;

/// Case-insensitive comparison of at most `count` characters.
template <typename T>
int strNICmp(const T* a, const T* b, int count) noexcept;

/// Whether the last `endLength` characters of `str` equal `end` (negative
/// lengths: the whole text). An empty `end` gives true.
template <typename T>
bool endsWith(const T* str, int strLength, const T* end, int endLength, CaseSensitivity cs) noexcept;

/// The last position in [lower, startIndex] where `find` starts, searching
/// backwards from `startIndex` (negative: the last character) over `count`
/// characters (negative: to the start). -1 when absent. A start index
/// outside the text or an empty window throws VerifyException.
template <typename T>
int lastIndexOf(const T* str, int strLength, const T* find, int findLength, int startIndex, int count,
    CaseSensitivity cs);

/// The first `count` characters (negative: none; beyond the end: all).
template <typename T>
GenericString<T> left(const T* str, int count);

} // namespace StringTraits
} // namespace Nerova
