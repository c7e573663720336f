// Handle references and the host's per-handle word. A handle whose entry holds
// no object (never issued, or released to 0) is refused like handle 0; a
// handle outside the registry is an out-of-range error.
#include "NRManager.h"

#include <Nerova/CoreObject.h>

using namespace Nerova;

namespace {

// The entry of a handle that holds an object, for the direct-value exports,
// which have no result code: anything else answers null.
ObjectEntry* liveEntry(NRHandle handle)
{
    ObjectEntry* entry = NRManager::findObjectEntry(handle);
    return entry && entry->object ? entry : nullptr;
}

// Checks common to the counted exports: handle 0 and empty entries are the
// caller's mistake (-3, last error untouched), a handle outside the registry
// raises OutOfRangeException (-7, last error set).
template <typename Body>
NRResult withEntry(NRHandle handle, Body body)
{
    if (handle == 0) {
        return NR_ERROR_ARGUMENT;
    }
    return guarded([&]() -> NRResult {
        ObjectEntry& entry = NRManager::getObjectEntry(handle);
        if (!entry.object) {
            return NR_ERROR_ARGUMENT;
        }
        body(entry);
        return NR_OK;
    });
}

} // namespace

NR_API NRResult NRObject_AddRef(NRHandle handle)
{
    const ExportLock lock;
    return withEntry(handle, [&](ObjectEntry&) { NRManager::addRefObject(handle); });
}

NR_API NRResult NRObject_Release(NRHandle handle)
{
    const ExportLock lock;
    if (handle == 0) {
        return NR_ERROR_ARGUMENT;
    }
    // Before initialisation (or after terminate) there is nothing to release.
    if (!NRManager::isInitialized()) {
        return NR_OK;
    }
    return withEntry(handle, [&](ObjectEntry&) { NRManager::releaseObject(handle); });
}

NR_API NRResult NRObject_GetRefCount(NRHandle handle, int* count)
{
    const ExportLock lock;
    if (!count) {
        return NR_ERROR_ARGUMENT;
    }
    return withEntry(handle, [&](ObjectEntry& entry) { *count = entry.referenceCount; });
}

NR_API void* NRObject_GetUserData(NRHandle handle)
{
    const ExportLock lock;
    ObjectEntry* entry = liveEntry(handle);
    return entry ? entry->userData : nullptr;
}

NR_API void NRObject_SetUserData(NRHandle handle, void* data)
{
    const ExportLock lock;
    if (ObjectEntry* entry = liveEntry(handle)) {
        entry->userData = data;
    }
}

NR_API void* NRObject_GetInternalObject(NRHandle handle)
{
    const ExportLock lock;
    return liveEntry(handle);
}

NR_API void* NRObject_GetBindingTypeData(NRHandle handle)
{
    const ExportLock lock;
    ObjectEntry* entry = liveEntry(handle);
    auto* object = entry ? dynamic_cast<CoreObject*>(entry->object) : nullptr;
    return object ? object->getBindingTypeData() : nullptr;
}
