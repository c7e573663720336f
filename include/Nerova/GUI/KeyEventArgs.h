// The arguments of the key events.
#pragma once

#include <Nerova/EventArgs.h>

#include <cstdint>

namespace Nerova {

class KeyEventArgs : public RoutedEventArgs {
public:
    static TypeInfo* getClassTypeInfo();
    TypeInfo* getTypeInfo() const override { return getClassTypeInfo(); }

private:
    friend class GUIRegistrations;

    std::uint32_t m_localFlags = 0;
};

} // namespace Nerova
