// A bar that scrolls a range.
#pragma once

#include <Nerova/GUI/Control.h>
#include <Nerova/GUI/Orientation.h>
#include <Nerova/GUI/RoutedEventSlot.h>

#include <cstdint>
#include <memory>

namespace Nerova {

// Combines a scroll position and a direction with one event slot. Handlers are attached through
// the slot and run in the order they were added, until one returns true. The value and orientation
// have getters but no public setters here.
class PropertyInstanceData;
class StaticTypedRoutedEvent;
template <typename T>
class TypedProperty;

class ScrollBar : public Control {
public:
    static TypeInfo* getClassTypeInfo();
    TypeInfo* getTypeInfo() const override { return getClassTypeInfo(); }

    float getValue() const { return m_value; }
    Orientation getOrientation() const { return m_orientation; }
    // Returns the member itself, so added handlers stay with this bar; a slot cannot be copied.
    RoutedEventSlot& getScrollSlot() { return m_scroll; }

    static TypedProperty<float>* ValueProperty;
    static TypedProperty<Orientation>* OrientationProperty;

    static StaticTypedRoutedEvent* ScrollEvent;

private:
    friend class GUIRegistrations;

    std::uint32_t m_localFlags = 0;
    std::shared_ptr<PropertyInstanceData> m_instanceData[2];
    RoutedEventSlot m_scroll;
    float m_value = 0.0f;
    Orientation m_orientation = Orientation::Horizontal;
};

} // namespace Nerova
