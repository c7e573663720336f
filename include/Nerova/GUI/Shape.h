// An element drawn as a geometric shape.
#pragma once

#include <Nerova/GUI/UIElement.h>

#include <cstdint>
#include <memory>

namespace Nerova {

// Gives drawn elements a fill brush, stored as a plain pointer and exposed through a getter and a
// static property.
class Brush;
class PropertyInstanceData;
template <typename T>
class TypedProperty;

class Shape : public UIElement {
public:
    Shape();
    ~Shape() override;

    static TypeInfo* getClassTypeInfo();
    TypeInfo* getTypeInfo() const override { return getClassTypeInfo(); }

    // Hands out the stored pointer without taking a reference for the caller; it can be null.
    Brush* getFillBrush() const { return m_fillBrush; }

    static TypedProperty<Brush*>* FillBrushProperty;

private:
    friend class GUIRegistrations;

    std::uint32_t m_localFlags = 0;
    std::shared_ptr<PropertyInstanceData> m_instanceData[1];
    Brush* m_fillBrush = nullptr;
};

} // namespace Nerova
