// The drawn frame of a button.
#pragma once

#include <Nerova/GUI/Decorator.h>

#include <cstdint>
#include <memory>

namespace Nerova {

// Keeps one mouse-over flag for a button's frame, readable through a plain getter and published as
// a typed property.
class PropertyInstanceData;
template <typename T>
class TypedProperty;

class ButtonChrome : public Decorator {
public:
    static TypeInfo* getClassTypeInfo();
    TypeInfo* getTypeInfo() const override { return getClassTypeInfo(); }

    bool isMouseOver() const { return m_isMouseOver; }

    static TypedProperty<bool>* IsMouseOverProperty;

private:
    friend class GUIRegistrations;

    std::uint32_t m_localFlags = 0;
    // One entry for the one typed property above; shared_ptr accepts the type while it is only
    // forward-declared.
    std::shared_ptr<PropertyInstanceData> m_instanceData[1];
    bool m_isMouseOver = false;
};

} // namespace Nerova
