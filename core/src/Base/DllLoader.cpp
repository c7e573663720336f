/*
 * Holds one dlopen handle and closes it on destruction or replacement; resetting to the same
 * handle keeps it open.
 */
#include <Nerova/Base/DllLoader.h>

#include <dlfcn.h>

namespace Nerova {

DllLoader::~DllLoader() { reset(); }

void DllLoader::reset(void* module) noexcept
{
    if (m_module && m_module != module) {
        dlclose(m_module);
    }
    m_module = module;
}

} // namespace Nerova
