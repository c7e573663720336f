// The project's printf-style formatter for char and char16_t text. It never
// allocates, so exceptions can use it while memory is exhausted.
//
// Conventions: `%s`/`%c` take the format's own character width, `%S`/`%C`
// the other width, `%hs`/`%hc` narrow and `%ls`/`%lc`/`%ws` wide; `l` is
// 32-bit, `ll`, `I64` and `j` are 64-bit, `I`, `z` and `t` pointer-sized;
// `%p` prints the pointer as upper-case hex digits of its full width.
// Flags `-+ #0`, width, precision and `*` as usual. Narrow text is taken as
// UTF-8 when it meets wide text. `%n` and unknown conversions are refused.
//
// Output is truncated to capacity - 1 units and always terminated (when the
// capacity is not 0). The return value is the full length the result needs,
// without the terminator, or -1 for a refused format. A null buffer with
// capacity 0 only counts. `args` is not consumed: the formatter works on a
// copy, so a caller may count first and format second with one va_list.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace Nerova {

class Locale;

/// Formats with "." as the decimal separator.
int formatText(char* buffer, size_t capacity, const char* format, va_list args) noexcept;
int formatText(char16_t* buffer, size_t capacity, const char16_t* format, va_list args) noexcept;
/// Formats with the locale's decimal separator.
int formatText(
    char* buffer, size_t capacity, const Locale& locale, const char* format, va_list args) noexcept;
int formatText(
    char16_t* buffer, size_t capacity, const Locale& locale, const char16_t* format, va_list args) noexcept;

/// Variadic forms of the above ("." as the decimal separator).
int formatTextTo(char* buffer, size_t capacity, const char* format, ...) noexcept;
int formatTextTo(char16_t* buffer, size_t capacity, const char16_t* format, ...) noexcept;

} // namespace Nerova
