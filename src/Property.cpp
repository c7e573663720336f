#include <Nerova/Property.h>

#include <Nerova/Base/Memory.h>
#include <Nerova/PropertyInstanceData.h>

namespace Nerova {

PropertyInstanceData* Property::getInstanceData(CoreObject* target) const
{
    // The slot sits where objects of the owner's class keep it: on any other
    // object the accessor would point into foreign memory, and a record made
    // there would be written over it.
    verifyTarget(target);
    if (!m_instanceDataAccessor) {
        return nullptr;
    }
    std::shared_ptr<PropertyInstanceData>* slot = m_instanceDataAccessor(target);
    if (!*slot && m_metadata && m_metadata->inherits()) {
        // The record is shared through the slot alone: its own count stays
        // at the 1 it was made with, and the slot deletes it.
        *slot = std::shared_ptr<PropertyInstanceData>(new (MemoryFlag::Engine) PropertyInstanceData(),
            [](PropertyInstanceData* data) { data->release(); });
    }
    return slot->get();
}

} // namespace Nerova
