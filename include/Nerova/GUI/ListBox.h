// A list of selectable items.
#pragma once

#include <Nerova/GUI/ItemsControl.h>

#include <cstdint>

namespace Nerova {

class ListBox : public ItemsControl {
public:
    static TypeInfo* getClassTypeInfo();
    TypeInfo* getTypeInfo() const override { return getClassTypeInfo(); }

private:
    friend class GUIRegistrations;

    std::uint32_t m_localFlags = 0;
};

} // namespace Nerova
