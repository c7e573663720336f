// The window layer takes UTF-16 text; the build's own text goes through here.
#pragma once

#include <Nerova/Base/String.h>

#include <string>

namespace Nerova::Platform::Detail {

inline std::u16string toSystemText(const String& text)
{
#if NEROVA_UNICODE
    return std::u16string(text.getCStr(), static_cast<size_t>(text.getLength()));
#else
    const GenericString<char16_t> wide(text);
    return std::u16string(wide.getCStr(), static_cast<size_t>(wide.getLength()));
#endif
}

} // namespace Nerova::Platform::Detail
