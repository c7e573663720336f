// An element that shows a picture, or a part of one.
#pragma once

#include <Nerova/GUI/UIElement.h>
#include <Nerova/Geometry.h>
#include <Nerova/Variant.h>

#include <cstdint>
#include <memory>

namespace Nerova {

// Keeps what to show and which part of it as two independent values, each with a getter and a
// typed property. The source is a Variant, so its static type does not tell what it holds.
class PropertyInstanceData;
template <typename T>
class TypedProperty;

class Image : public UIElement {
public:
    static TypeInfo* getClassTypeInfo();
    TypeInfo* getTypeInfo() const override { return getClassTypeInfo(); }

    const Variant& getSource() const { return m_source; }
    // The reference points into the element and follows later changes; copy the Rect to keep the
    // present value.
    const Rect& getSourceRect() const { return m_sourceRect; }

    static TypedProperty<Variant>* SourceProperty;
    static TypedProperty<Rect>* SourceRectProperty;

private:
    friend class GUIRegistrations;

    std::uint32_t m_localFlags = 0;
    std::shared_ptr<PropertyInstanceData> m_instanceData[2];
    Variant m_source;
    Rect m_sourceRect;
};

} // namespace Nerova
