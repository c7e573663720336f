// Helpers shared by the exception tests.
#pragma once

#include <Nerova/Base/Common.h>

#include <iconv.h>

#include <stdexcept>
#include <string>

namespace ExceptionTestSupport {

using TString = std::basic_string<Nerova::TChar>;

/// Converts UTF-16 text to `toCode` with glibc iconv, independently of the
/// engine's own code-page layer.
inline std::string iconvFromUtf16(const char* toCode, const std::u16string& text)
{
    iconv_t cd = iconv_open(toCode, "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error("iconv_open failed");
    }
    std::string out(text.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(reinterpret_cast<const char*>(text.data()));
    size_t inLeft = text.size() * sizeof(char16_t);
    char* outPtr = out.data();
    size_t outLeft = out.size();
    const size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (result == static_cast<size_t>(-1)) {
        throw std::runtime_error("iconv failed");
    }
    out.resize(out.size() - outLeft);
    return out;
}

/// The build's text for UTF-16 text: as it is in the wide flavour, UTF-8 in
/// the narrow one (the ANSI code page unless a test changed it).
inline TString toTString(const std::u16string& text)
{
#if NEROVA_UNICODE
    return text;
#else
    return iconvFromUtf16("UTF-8", text);
#endif
}

/// ASCII text in the build's character type.
inline TString asciiT(const std::string& text) { return TString(text.begin(), text.end()); }

} // namespace ExceptionTestSupport
