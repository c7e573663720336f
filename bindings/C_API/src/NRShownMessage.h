// An error message as the host is given it. Messages quote what callers
// passed (a path that is not text: invalid UTF-8 in the narrow flavour, a
// lone surrogate in the wide one), and a C# or Python host that decodes a
// message strictly would fail on such a piece. The shown message is the
// message with every unit that is no character of the build's encoding
// written as a replacement character; the rest stays as it is.
#pragma once

#include "NRExport.h"

#include <Nerova/Base/Exception.h>

#include <cstddef>

namespace Nerova {

class NRShownMessage {
public:
#if NEROVA_UNICODE
    /// One replacement unit per lone surrogate: the length never grows.
    static constexpr std::size_t Capacity = Exception::MessageCapacity;
#else
    /// A byte that is no character may become the three bytes of U+FFFD.
    static constexpr std::size_t Capacity = Exception::MessageCapacity * 3;
#endif

    /// Takes `message` (terminated text of the build's encoding: UTF-16, or
    /// the ANSI code page) and keeps it in a form that decodes strictly.
    void assign(const TChar* message) noexcept;
    const TChar* get() const noexcept { return m_text; }

private:
    TChar m_text[Capacity] = {};
};

} // namespace Nerova
