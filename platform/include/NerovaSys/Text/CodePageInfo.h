#pragma once
// Facts about a code page: what the encoding layer needs to know of it
// without converting anything (the role of the system's code-page info query
// and of its lead-byte test).

#include <cstdint>
#include <span>

namespace Nerova::Sys {

// Pseudo code pages that stand for the process's ANSI (and OEM) code page.
inline constexpr int kCodePageAnsi = 0;
inline constexpr int kCodePageOem = 1;
inline constexpr int kCodePageThreadAnsi = 3;
inline constexpr int kCodePageUtf8 = 65001;

struct CodePageRange {
    uint8_t first;
    uint8_t last;
};

struct CodePageInfo {
    int codePage; // resolved number (never a pseudo page)
    const char* iconvName; // glibc iconv charset name
    const char* name; // readable name, e.g. "932 (Japanese Shift-JIS)"
    unsigned maxCharSize; // bytes of the longest character
    uint8_t defaultChar; // substituted for an unmappable character
    char16_t unicodeDefaultChar; // substituted for an undecodable byte sequence
    CodePageRange leadBytes[4]; // lead-byte ranges, unused entries {0, 0}
    unsigned leadRangeCount;
    // Characters the converter maps one way only, to the bytes of another
    // character (U+00A5 to the backslash of Shift-JIS, say): best-fit
    // mappings in all but name, so they get the default character instead.
    const char16_t* oneWay = nullptr;

    bool isLeadByte(uint8_t byte) const;
    bool isOneWay(char16_t unit) const;
    // Two-byte characters introduced by lead bytes (Shift-JIS, GBK, UHC, Big5).
    bool isDoubleByte() const { return maxCharSize == 2 && leadRangeCount > 0; }
};

namespace CodePage {

// Maps the pseudo code pages to ansiCodePage(); other numbers pass unchanged.
int resolve(int codePage);

// The facts of a code page (after resolve), or null for an unknown one.
const CodePageInfo* find(int codePage);

// Every code page this platform provides.
std::span<const CodePageInfo> knownCodePages();

// Lead-byte test; false for an unknown code page.
bool isLeadByte(int codePage, uint8_t byte);

// The error code a failed look-up reports (the value of errno for "invalid
// argument"), for callers that turn a failure into a system error.
int unknownCodePageError();

} // namespace CodePage
} // namespace Nerova::Sys
