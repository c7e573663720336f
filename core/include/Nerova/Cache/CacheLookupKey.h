// The key a cached object is found by: nothing, a 64-bit integer, a string
// or a path. Keys order by kind first, then by value within a kind; a path
// key compares as a full, case-insensitive path.
#pragma once

#include <Nerova/Base/String.h>
#include <Nerova/IO/PathName.h>

#include <cstdint>

namespace Nerova {

class CacheLookupKey {
public:
    enum class Kind : int32_t {
        None = 0,
        Integer = 1,
        Text = 2,
        Path = 3,
    };

    /// The null key: nothing is ever cached under it.
    CacheLookupKey() noexcept = default;
    explicit CacheLookupKey(uint64_t value) noexcept;
    /// Ordinal, case-sensitive text.
    explicit CacheLookupKey(const String& text);
    explicit CacheLookupKey(const PathName& path);

    bool isNull() const noexcept { return m_kind == Kind::None; }
    Kind getKind() const noexcept { return m_kind; }
    uint64_t getInteger() const noexcept { return m_integer; }
    const String& getText() const noexcept { return m_text; }
    const PathName& getPath() const noexcept { return m_path; }

    bool operator<(const CacheLookupKey& other) const noexcept;
    bool operator==(const CacheLookupKey& other) const noexcept;

private:
    Kind m_kind = Kind::None;
    uint64_t m_integer = 0;
    String m_text;
    PathName m_path;
};

} // namespace Nerova
