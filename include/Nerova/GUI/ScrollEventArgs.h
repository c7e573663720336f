// The arguments of a scroll bar's Scroll event.
#pragma once

#include <Nerova/EventArgs.h>

#include <cstdint>

namespace Nerova {

class ScrollEventArgs : public RoutedEventArgs {
public:
    static TypeInfo* getClassTypeInfo();
    TypeInfo* getTypeInfo() const override { return getClassTypeInfo(); }

private:
    friend class GUIRegistrations;

    std::uint32_t m_localFlags = 0;
};

} // namespace Nerova
