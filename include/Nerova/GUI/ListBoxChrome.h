// The drawn frame of a list box.
#pragma once

#include <Nerova/GUI/Decorator.h>

#include <cstdint>

namespace Nerova {

class ListBoxChrome : public Decorator {
public:
    static TypeInfo* getClassTypeInfo();
    TypeInfo* getTypeInfo() const override { return getClassTypeInfo(); }

private:
    friend class GUIRegistrations;

    std::uint32_t m_localFlags = 0;
};

} // namespace Nerova
