// A group of items under a header.
#pragma once

#include <Nerova/GUI/ItemsControl.h>
#include <Nerova/Variant.h>

#include <cstdint>
#include <memory>

namespace Nerova {

// Extends an items control with a header kept as a Variant, so its type is not fixed by the class.
class PropertyInstanceData;
template <typename T>
class TypedProperty;

class GroupItem : public ItemsControl {
public:
    static TypeInfo* getClassTypeInfo();
    TypeInfo* getTypeInfo() const override { return getClassTypeInfo(); }

    const Variant& getHeader() const { return m_header; }

    static TypedProperty<Variant>* HeaderProperty;

private:
    friend class GUIRegistrations;

    std::uint32_t m_localFlags = 0;
    // Separate from the private arrays of the same name in ItemsControl and Control: a group item
    // carries this one entry besides their two and nine.
    std::shared_ptr<PropertyInstanceData> m_instanceData[1];
    Variant m_header;
};

} // namespace Nerova
