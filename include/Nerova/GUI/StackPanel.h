// A panel that stacks its children in one direction.
#pragma once

#include <Nerova/GUI/Orientation.h>
#include <Nerova/GUI/Panel.h>

#include <cstdint>
#include <memory>

namespace Nerova {

// Adds a stacking direction to Panel, readable through a getter and exposed as a static property.
class PropertyInstanceData;
template <typename T>
class TypedProperty;

class StackPanel : public Panel {
public:
    static TypeInfo* getClassTypeInfo();
    TypeInfo* getTypeInfo() const override { return getClassTypeInfo(); }

    Orientation getOrientation() const { return m_orientation; }

    static TypedProperty<Orientation>* OrientationProperty;

private:
    friend class GUIRegistrations;

    std::uint32_t m_localFlags = 0;
    std::shared_ptr<PropertyInstanceData> m_instanceData[1];
    // The initializer matters: Vertical is 1, so a zeroed field would mean Horizontal, the default
    // ScrollBar and Track use.
    Orientation m_orientation = Orientation::Vertical;
};

} // namespace Nerova
