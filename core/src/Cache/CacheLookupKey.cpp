/*
 * Builds lookup keys from an integer, a text or a path and puts keys of all kinds into one order.
 */
#include <Nerova/Cache/CacheLookupKey.h>

namespace Nerova {

CacheLookupKey::CacheLookupKey(uint64_t value) noexcept : m_kind(Kind::Integer), m_integer(value) { }

CacheLookupKey::CacheLookupKey(const String& text) : m_kind(Kind::Text), m_text(text) { }

CacheLookupKey::CacheLookupKey(const PathName& path) : m_kind(Kind::Path), m_path(path) { }

bool CacheLookupKey::operator<(const CacheLookupKey& other) const noexcept
{
    // Kinds are told apart before values, so the integer 5 and the text "5" stay distinct.
    if (m_kind != other.m_kind) {
        return static_cast<int32_t>(m_kind) < static_cast<int32_t>(other.m_kind);
    }
    switch (m_kind) {
    case Kind::Integer:
        return m_integer < other.m_integer;
    case Kind::Text:
        return m_text < other.m_text;
    case Kind::Path:
        return m_path < other.m_path;
    case Kind::None:
        break;
    }
    return false;
}

// Equality follows from the order: two None keys are equal, since neither sorts first.
bool CacheLookupKey::operator==(const CacheLookupKey& other) const noexcept
{
    return !(*this < other) && !(other < *this);
}

} // namespace Nerova
