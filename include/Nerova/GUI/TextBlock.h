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
    /// The paragraph is made here; the element's manager provides the
    /// documents manager the runs are made with.
    TextBlock();
    ~TextBlock() override;

    static TypeInfo* getClassTypeInfo();
    TypeInfo* getTypeInfo() const override { return getClassTypeInfo(); }

    /// Replaces the paragraph's inlines by one run of the current Text.
    /// InvalidOperationException, with the paragraph unchanged, when the
    /// element has no manager or the manager no documents manager.
    void onTextChanged(PropertyChangedEventArgs* e);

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

} // namespace Nerova
