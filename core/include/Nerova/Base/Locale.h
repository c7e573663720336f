// A C runtime locale and its name. Formatting takes the decimal separator
// from it; nothing else of the process locale is used.
#pragma once

#include <Nerova/Base/NonCopyable.h>

#include <locale.h>

#include <string>

namespace Nerova {

class Locale : public NonCopyable {
public:
    /// The user-default locale (from the environment), or "C" when the
    /// environment names none that is installed. Made on first use and
    /// kept to the end of the process, like getC.
    static const Locale& getDefault();
    /// The "C" locale.
    static const Locale& getC();

    /// A locale of the C runtime by name; "C" when it is not installed.
    explicit Locale(const char* name);
    ~Locale() override;

    locale_t getNativeLocale() const noexcept { return m_locale; }
    const char16_t* getName() const noexcept { return m_name.c_str(); }
    /// The decimal separator as the locale's own bytes, terminated.
    const char* getDecimalSeparator() const noexcept { return m_decimal; }
    /// The decimal separator as UTF-16, terminated.
    const char16_t* getWideDecimalSeparator() const noexcept { return m_wideDecimal; }

private:
    locale_t m_locale;
    std::u16string m_name;
    char m_decimal[8];
    char16_t m_wideDecimal[4];
};

} // namespace Nerova
