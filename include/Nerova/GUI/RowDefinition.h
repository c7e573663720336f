// The height limits of one grid row.
#pragma once

#include <Nerova/CoreObject.h>

#include <cstdint>
#include <limits>
#include <memory>

namespace Nerova {

// Keeps a row's height beside its lower and upper limits, readable through plain getters. The
// public part has no setters; GUIRegistrations, as a friend, can reach the fields directly.
class PropertyInstanceData;
template <typename T>
class TypedProperty;

class RowDefinition : public CoreObject {
public:
    static TypeInfo* getClassTypeInfo();
    TypeInfo* getTypeInfo() const override { return getClassTypeInfo(); }

    float getHeight() const { return m_height; }
    float getMinHeight() const { return m_minHeight; }
    float getMaxHeight() const { return m_maxHeight; }

    static TypedProperty<float>* HeightProperty;
    static TypedProperty<float>* MinHeightProperty;
    static TypedProperty<float>* MaxHeightProperty;

private:
    friend class GUIRegistrations;

    std::uint32_t m_localFlags = 0;
    std::shared_ptr<PropertyInstanceData> m_instanceData[3];
    // Infinity compares greater than the default maximum, the largest finite float, so a fresh
    // row's height lies above its own limit.
    float m_height = std::numeric_limits<float>::infinity();
    float m_minHeight = 0.0f;
    float m_maxHeight = std::numeric_limits<float>::max();
};

} // namespace Nerova
