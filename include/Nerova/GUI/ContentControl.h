// A control with one piece of content.
#pragma once

#include <Nerova/GUI/Control.h>

#include <cstdint>

namespace Nerova {

class ContentControl : public Control {
public:
    static TypeInfo* getClassTypeInfo();
    TypeInfo* getTypeInfo() const override { return getClassTypeInfo(); }

private:
    friend class GUIRegistrations;

    std::uint32_t m_localFlags = 0;
};

} // namespace Nerova
