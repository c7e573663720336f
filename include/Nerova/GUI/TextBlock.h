// An element that shows a text: its paragraph holds one run carrying the
// current Text.
#pragma once

#include <Nerova/Base/String.h>
#include <Nerova/GUI/UIElement.h>

#include <cstdint>
#include <memory>

namespace Nerova {

namespace Documents {
class Paragraph;
}
class PropertyChangedEventArgs;
class PropertyInstanceData;
template <typename T>
class TypedProperty;

class TextBlock : public UIElement {
public:
    static TypeInfo* getClassTypeInfo();
    TypeInfo* getTypeInfo() const override { return getClassTypeInfo(); }

    const String& getText() const { return m_text; }
    Documents::Paragraph* getParagraph() const { return m_paragraph; }

    static TypedProperty<String>* TextProperty;

private:
    friend class GUIRegistrations;

    std::uint32_t m_localFlags = 0;
    std::shared_ptr<PropertyInstanceData> m_instanceData[1];
    String m_text;
    Documents::Paragraph* m_paragraph = nullptr;
};

}  // namespace Nerova
