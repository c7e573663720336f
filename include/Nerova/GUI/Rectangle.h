// A rectangle shape.
#pragma once

#include <Nerova/GUI/Shape.h>

#include <cstdint>

namespace Nerova {

// Adds its own type information and flags word to Shape, which already holds the fill brush and
// its property.
class Rectangle : public Shape {
public:
    static TypeInfo* getClassTypeInfo();
    TypeInfo* getTypeInfo() const override { return getClassTypeInfo(); }

private:
    friend class GUIRegistrations;

    std::uint32_t m_localFlags = 0;
};

} // namespace Nerova
