#pragma once
// Code pages: the narrow text of the system, converted to and from UTF-16.
//
// The "ANSI code page" is a platform value. On Linux it is 65001 (UTF-8), the
// narrow encoding hosts and bindings use; a test may set another (932, say) so
// that code-page behaviour can be exercised as on a double-byte system.
//
// Conversions never use best-fit mapping: a character the code page cannot
// represent becomes the code page's default character ('?'), so a look-alike
// (a fullwidth solidus, say) can never turn into a path separator or a dot.

#include <NerovaSys/Text/CodePageDecoder.h>
#include <NerovaSys/Text/CodePageEncoder.h>
#include <NerovaSys/Text/CodePageInfo.h>

#include <cstddef>
#include <string>

namespace Nerova::Sys {

// The process's ANSI code page (65001 unless a test set another). Thread-safe.
int ansiCodePage();

// Internal test hook: the value ansiCodePage() returns from now on.
void setAnsiCodePageForTesting(int codePage);

namespace CodePage {

// Whole-text conversions. An unmappable character (or an ill-formed input
// sequence) becomes the code page's default character; the call fails only
// for an unknown code page, leaving `out` empty. The pseudo code pages
// (ANSI, OEM, thread ANSI) resolve to ansiCodePage().
bool fromUtf16(int codePage, const char16_t* text, size_t length, std::string& out);
bool toUtf16(int codePage, const char* text, size_t length, std::u16string& out);

} // namespace CodePage
} // namespace Nerova::Sys
