#include "NRShownMessage.h"

#include <NerovaSys/Text/CodePage.h>

#include <cstring>
#include <string>

namespace Nerova {
namespace {

#if NEROVA_UNICODE

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void showUtf16(const char16_t* text, char16_t* out, std::size_t capacity) noexcept
{
    std::size_t used = 0;
    for (std::size_t i = 0; text[i] != 0 && used + 1 < capacity; ++i) {
        const char16_t unit = text[i];
        if (isHighSurrogate(unit) && isLowSurrogate(text[i + 1])) {
            if (used + 2 >= capacity) {
                break;
            }
            out[used++] = unit;
            out[used++] = text[++i];
        } else {
            out[used++] = isHighSurrogate(unit) || isLowSurrogate(unit) ? u'\uFFFD' : unit;
        }
    }
    out[used] = 0;
}

#else

/// The bytes of the well-formed UTF-8 character at `p`, or 0 when there is
/// none; then `broken` gets the bytes of the maximal subpart to replace (one
/// replacement per subpart, the practice Unicode recommends and decoders
/// such as Python's and browsers' follow).
std::size_t characterLength(const unsigned char* p, std::size_t& broken) noexcept
{
    const unsigned lead = p[0];
    if (lead < 0x80) {
        return 1;
    }
    std::size_t trailing = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailing = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailing = 2;
        low = lead == 0xE0 ? 0xA0 : 0x80; // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailing = 3;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    } else {
        broken = 1;
        return 0;
    }
    // The terminator is below every trail byte, so the loop stops at it.
    for (std::size_t n = 1; n <= trailing; ++n) {
        if (p[n] < low || p[n] > high) {
            broken = n;
            return 0;
        }
        low = 0x80;
        high = 0xBF;
    }
    return trailing + 1;
}

void showUtf8(const char* text, char* out, std::size_t capacity) noexcept
{
    static const char replacement[] = "\xEF\xBF\xBD";
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    std::size_t used = 0;
    while (*p != 0) {
        std::size_t broken = 0;
        const std::size_t length = characterLength(p, broken);
        const char* piece = length > 0 ? reinterpret_cast<const char*>(p) : replacement;
        const std::size_t pieceLength = length > 0 ? length : 3;
        if (used + pieceLength >= capacity) {
            break;
        }
        std::memcpy(out + used, piece, pieceLength);
        used += pieceLength;
        p += length > 0 ? length : broken;
    }
    out[used] = 0;
}

/// Any ASCII-based code page: bytes above ASCII become its default
/// character. Used only when the code page cannot be asked.
void showAscii(const char* text, char* out, std::size_t capacity) noexcept
{
    std::size_t used = 0;
    for (; text[used] != 0 && used + 1 < capacity; ++used) {
        out[used] = static_cast<unsigned char>(text[used]) < 0x80 ? text[used] : '?';
    }
    out[used] = 0;
}

/// A code page other than UTF-8: text that converts as it stands is kept;
/// otherwise each byte that is no character becomes the code page's default
/// character, which is one byte, so the text never grows.
bool showInCodePage(int codePage, const char* text, char* out, std::size_t capacity)
{
    const std::size_t length = std::strlen(text);
    Sys::CodePageDecoder decoder(codePage);
    if (!decoder.isOpen()) {
        return false;
    }
    std::u16string wide(length + 1, u'\0');
    std::string shown(text, length);
    if (decoder.convertStrict(text, length, wide.data(), wide.size()) < 0) {
        if (!decoder.convertLenient(text, length, wide) ||
            !Sys::CodePage::fromUtf16(codePage, wide.data(), wide.size(), shown)) {
            return false;
        }
    }
    // Never longer than the message itself, so the cut is only a guard.
    const std::size_t kept = shown.size() < capacity ? shown.size() : capacity - 1;
    std::memcpy(out, shown.data(), kept);
    out[kept] = 0;
    return true;
}

#endif

} // namespace

void NRShownMessage::assign(const TChar* message) noexcept
{
#if NEROVA_UNICODE
    showUtf16(message, m_text, Capacity);
#else
    const int codePage = Sys::ansiCodePage();
    if (codePage == Sys::kCodePageUtf8) {
        showUtf8(message, m_text, Capacity);
        return;
    }
    try {
        if (showInCodePage(codePage, message, m_text, Capacity)) {
            return;
        }
    } catch (...) {
        // No memory for the conversion: the plain form below needs none.
    }
    showAscii(message, m_text, Capacity);
#endif
}

} // namespace Nerova
