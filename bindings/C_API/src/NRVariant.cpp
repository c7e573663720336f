// The bindings' variant record: 20 bytes, the type code at offset 0 and the
// object at offset 8. These three keep C++ linkage, as bindings import them
// by their decorated names.
#include "NRManager.h"

#include <Nerova/CoreObject.h>
#include <Nerova/Variant.h>

#include <cstring>

using namespace Nerova;

namespace {

constexpr std::int32_t ListType = static_cast<std::int32_t>(VariantType::List);
constexpr std::int32_t ObjectType = static_cast<std::int32_t>(VariantType::Object);

void releasePayload(NRVariant* variant)
{
    if ((variant->Type == ListType || variant->Type == ObjectType) && variant->Object) {
        static_cast<RefObject*>(variant->Object)->release();
    }
    variant->Object = nullptr;
}

} // namespace

NR_API_CXX NRResult NRVariant_Init(NRVariant* variant, int size)
{
    const ExportLock lock;
    if (!variant || size != static_cast<int>(sizeof(NRVariant))) {
        return NR_ERROR_ARGUMENT;
    }
    std::memset(variant, 0, sizeof(NRVariant));
    return NR_OK;
}

NR_API_CXX NRResult NRVariant_Clear(NRVariant* variant)
{
    const ExportLock lock;
    if (!variant) {
        return NR_ERROR_ARGUMENT;
    }
    releasePayload(variant);
    return NR_OK;
}

NR_API_CXX NRResult NRVariant_SetObject(NRVariant* variant, NRHandle handle)
{
    const ExportLock lock;
    if (!variant) {
        return NR_ERROR_ARGUMENT;
    }
    return guarded([&]() -> NRResult {
        RefObject* object = handle == 0 ? nullptr : NRManager::getObjectEntry(handle).object;
        // The new reference first, so setting the object a variant already
        // holds never frees it.
        if (object) {
            object->addRef();
        }
        releasePayload(variant);
        variant->Type = ObjectType;
        variant->Object = object;
        return NR_OK;
    });
}
