// The per-object cache of one inheritable property: cleared whenever the
// object or one of its ancestors moves to another parent.
#pragma once

#include <Nerova/Base/RefObject.h>

#include <cstdint>

namespace Nerova {

class PropertyInstanceData : public RefObject {
public:
    void clearCache()
    {
        m_cache[0] = 0;
        m_cache[1] = 0;
    }
    std::int32_t getCacheWord(int i) const { return m_cache[i]; }
    void setCacheWord(int i, std::int32_t value) { m_cache[i] = value; }

private:
    void* m_owner = nullptr;
    std::int32_t m_cache[2] = {0, 0};
    std::int32_t m_reserved = 0;
    bool m_valid = true;
};

} // namespace Nerova
