// The engine's text type. A string is a value sharing an immutable,
// reference-counted core; the count is interlocked, so copies of one string
// may be held and dropped by different threads. Only append writes into a
// core, and only after detaching; every other operation that produces text
// builds a new core.
#pragma once

#include <Nerova/Base/Common.h>
#include <Nerova/Base/StringTraits.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace Nerova {

class Encoding;
class Locale;

template <typename T>
struct SharedStringCore;

template <typename T>
class GenericString {
public:
    using CharType = T;
    /// The character type of the other width.
    using OtherChar = std::conditional_t<std::is_same_v<T, char>, char16_t, char>;

    /// Empty, on the shared static empty core.
    GenericString() noexcept;
    GenericString(const GenericString& other) noexcept;
    GenericString(GenericString&& other) noexcept;
    /// A null pointer gives the shared empty core; any other pointer, even
    /// to an empty text, a new core holding a copy.
    GenericString(const T* str);
    /// As assignCStr.
    GenericString(const T* str, int length);
    /// Converts text of the other width (UTF-16 <-> the ANSI code page).
    explicit GenericString(const GenericString<OtherChar>& other);
    ~GenericString();

    GenericString& operator=(const GenericString& other) noexcept;
    GenericString& operator=(GenericString&& other) noexcept;
    /// The text is copied before the old core is released, so assigning a
    /// string's own text to it is safe.
    GenericString& operator=(const T* str);

    /// A negative length means up to the terminator; null or a length of 0
    /// gives the shared empty core.
    void assignCStr(const T* str, int length = -1);

    /// Assigns wide (UTF-16) text, converting it when this is a narrow
    /// string. A negative length means the whole text, a longer one is cut
    /// to the text; null or an empty range gives the empty string.
    /// `usedDefaultChar`, when given, tells whether a character had no
    /// equivalent and was replaced.
    void assignFromWide(const char16_t* str, int length = -1, bool* usedDefaultChar = nullptr);
    /// The same for narrow text in the ANSI code page.
    void assignFromNarrow(const char* str, int length = -1, bool* usedDefaultChar = nullptr);

    /// Takes `byteCount` bytes in `encoding` (ArgumentException when null);
    /// the string's own encoding object takes them as they are.
    void convertFrom(
        const void* bytes, size_t byteCount, const Encoding* encoding, bool* usedDefaultChar = nullptr);

    /// The terminated text, never null.
    const T* getCStr() const noexcept { return m_text; }
    int getLength() const noexcept;
    bool isEmpty() const noexcept { return m_text[0] == 0; }

    /// Ordinal, case-sensitive.
    bool operator<(const GenericString& other) const noexcept;
    bool operator==(const GenericString& other) const noexcept;
    bool operator!=(const GenericString& other) const noexcept { return !(*this == other); }

    bool endsWith(T ch, CaseSensitivity cs = CaseSensitivity::CaseSensitive) const noexcept;
    /// The last index of `ch` in the `count` characters ending at
    /// `startIndex` (negative: the last character; negative count: to the
    /// start); -1 when absent.
    int lastIndexOf(
        T ch, int startIndex = -1, int count = -1, CaseSensitivity cs = CaseSensitivity::CaseSensitive) const;
    /// The first `count` characters.
    GenericString left(int count) const;

    GenericString& append(const GenericString& other);
    GenericString& append(const T* str, int length = -1);
    GenericString& append(T ch);

    /// Gives this string a private core when another holder shares it. A
    /// string on the shared empty core always gets a new one.
    void detach();

    /// printf-style formatting (see Formatter.h for the conventions) with
    /// the user-default locale's decimal separator.
    static GenericString format(const T* format, ...);
    /// The same with a given locale.
    static GenericString format(const Locale& locale, const T* format, ...);
    static GenericString formatArgs(const Locale& locale, const T* format, va_list args);

    /// A shared empty string.
    static const GenericString& getEmpty();

    /// The count of the core (tests and diagnostics).
    int32_t getReferenceCount() const noexcept;
    /// True when both strings share one core (tests and diagnostics).
    bool sharesCoreWith(const GenericString& other) const noexcept { return m_core == other.m_core; }
    /// True when the string sits on the shared static empty core.
    bool isOnEmptyCore() const noexcept;

private:
    void setCore(SharedStringCore<T>* core) noexcept;

    const T* m_text;
    SharedStringCore<T>* m_core;
};

extern template class GenericString<char>;
extern template class GenericString<char16_t>;

/// The build's text type.
using String = GenericString<TChar>;
/// Narrow text in the ANSI code page.
using StringA = GenericString<char>;
/// UTF-16 text.
using StringW = GenericString<WideChar>;

} // namespace Nerova
