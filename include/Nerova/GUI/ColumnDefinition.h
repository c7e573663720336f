// The width limits of one grid column.
#pragma once

#include <Nerova/CoreObject.h>

#include <cstdint>
#include <limits>
#include <memory>

namespace Nerova {

// Stores a column's width and its two limits as separate floats, each readable directly and
// published as a typed property. The getters return the stored numbers and do not clamp one by
// another.
class PropertyInstanceData;
template <typename T>
class TypedProperty;

class ColumnDefinition : public CoreObject {
public:
    static TypeInfo* getClassTypeInfo();
    TypeInfo* getTypeInfo() const override { return getClassTypeInfo(); }

    float getWidth() const { return m_width; }
    float getMinWidth() const { return m_minWidth; }
    float getMaxWidth() const { return m_maxWidth; }

    static TypedProperty<float>* WidthProperty;
    static TypedProperty<float>* MinWidthProperty;
    static TypedProperty<float>* MaxWidthProperty;

private:
    friend class GUIRegistrations;

    std::uint32_t m_localFlags = 0;
    std::shared_ptr<PropertyInstanceData> m_instanceData[3];
    // Infinity is greater than any finite float, so this initial width exceeds even the initial
    // m_maxWidth; check for it before arithmetic, since infinity minus infinity gives NaN.
    float m_width = std::numeric_limits<float>::infinity();
    float m_minWidth = 0.0f;
    float m_maxWidth = std::numeric_limits<float>::max();
};

} // namespace Nerova
