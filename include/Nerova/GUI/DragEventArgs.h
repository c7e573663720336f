// The arguments of a thumb's drag events.
#pragma once

#include <Nerova/EventArgs.h>

#include <cstdint>

namespace Nerova {

class DragEventArgs : public RoutedEventArgs {
public:
    static TypeInfo* getClassTypeInfo();
    TypeInfo* getTypeInfo() const override { return getClassTypeInfo(); }

private:
    friend class GUIRegistrations;

    std::uint32_t m_localFlags = 0;
};

} // namespace Nerova
