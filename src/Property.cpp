#include <Nerova/Property.h>

#include <Nerova/Base/Exception.h>
#include <Nerova/Base/Memory.h>
#include <Nerova/PropertyInstanceData.h>

namespace Nerova {

void Property::setValue(CoreObject*, Variant)
{
    NR_THROW(InvalidOperationException);
}

Variant Property::getValue(CoreObject*) const
{
    NR_THROW(InvalidOperationException);
}

void Property::addItem(CoreObject*, Variant)
{
    NR_THROW(InvalidOperationException);
}

void Property::notifyPropertyChanged(CoreObject*, PropertyChangedEventArgs*) {}

PropertyInstanceData* Property::getInstanceData(CoreObject* target) const
{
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

}  // namespace Nerova
