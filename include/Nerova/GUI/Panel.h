// An element that arranges its children.
#pragma once

#include <Nerova/GUI/UIElement.h>

#include <cstdint>

namespace Nerova {

class Panel : public UIElement {
public:
    static TypeInfo* getClassTypeInfo();
    TypeInfo* getTypeInfo() const override { return getClassTypeInfo(); }

private:
    friend class GUIRegistrations;

    std::uint32_t m_localFlags = 0;
};

} // namespace Nerova
