#include "NRThreadKey.h"

namespace Nerova {

NRThreadKey::NRThreadKey(Cleanup cleanup) noexcept : m_valid(pthread_key_create(&m_key, cleanup) == 0) { }

NRThreadKey::~NRThreadKey()
{
    if (m_valid) {
        pthread_key_delete(m_key);
    }
}

void* NRThreadKey::get() const noexcept { return m_valid ? pthread_getspecific(m_key) : nullptr; }

bool NRThreadKey::set(void* value) noexcept { return m_valid && pthread_setspecific(m_key, value) == 0; }

} // namespace Nerova
