// The container of one item of a list box.
#pragma once

#include <Nerova/GUI/ItemsControlItem.h>

#include <cstdint>

namespace Nerova {

class ListBoxItem : public ItemsControlItem {
public:
    static TypeInfo* getClassTypeInfo();
    TypeInfo* getTypeInfo() const override { return getClassTypeInfo(); }

private:
    friend class GUIRegistrations;

    std::uint32_t m_localFlags = 0;
};

} // namespace Nerova
