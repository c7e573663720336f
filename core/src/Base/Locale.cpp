#include <Nerova/Base/Locale.h>

#include <langinfo.h>

#include <cstring>

namespace Nerova {

namespace {

// Decodes a short UTF-8 text into `out` (capacity units, terminated);
// false when it is not well-formed UTF-8 or does not fit.
bool decodeUtf8(const char* text, char16_t* out, size_t capacity)
{
    size_t n = 0;
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p;) {
        char32_t cp;
        int extra;
        if (*p < 0x80) {
            cp = *p, extra = 0;
        } else if ((*p & 0xE0) == 0xC0) {
            cp = *p & 0x1F, extra = 1;
        } else if ((*p & 0xF0) == 0xE0) {
            cp = *p & 0x0F, extra = 2;
        } else {
            return false; // separators outside the BMP do not occur
        }
        ++p;
        for (int i = 0; i < extra; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (*p & 0x3F);
        }
        if (n + 1 >= capacity) {
            return false;
        }
        out[n++] = static_cast<char16_t>(cp);
    }
    out[n] = 0;
    return n > 0;
}

} // namespace

// The two process-wide locales are never destroyed: strings may still be
// formatted by objects that are destroyed at exit after them.
const Locale& Locale::getDefault()
{
    // "" reads the user's choice from the environment (LC_ALL, LC_*, LANG).
    static const Locale* const locale = new Locale("");
    return *locale;
}

const Locale& Locale::getC()
{
    static const Locale* const locale = new Locale("C");
    return *locale;
}

Locale::Locale(const char* name)
{
    m_locale = newlocale(LC_ALL_MASK, name ? name : "C", static_cast<locale_t>(nullptr));
    if (!m_locale) {
        m_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    }

    const char* resolved = m_locale ? nl_langinfo_l(_NL_LOCALE_NAME(LC_NUMERIC), m_locale) : "C";
    if (!resolved || !*resolved) {
        resolved = "C";
    }
    for (const char* p = resolved; *p; ++p) {
        m_name.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    }

    const char* radix = m_locale ? nl_langinfo_l(RADIXCHAR, m_locale) : ".";
    if (!radix || !*radix || std::strlen(radix) >= sizeof m_decimal) {
        radix = ".";
    }
    std::strcpy(m_decimal, radix);
    if (!decodeUtf8(m_decimal, m_wideDecimal, sizeof m_wideDecimal / sizeof m_wideDecimal[0])) {
        m_wideDecimal[0] = u'.';
        m_wideDecimal[1] = 0;
    }
}

Locale::~Locale()
{
    if (m_locale) {
        freelocale(m_locale);
    }
}

} // namespace Nerova
