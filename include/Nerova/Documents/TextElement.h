// The base of the document elements: six font properties (family, size,
// edge size, bold, italic, antialias) that an element takes from its parent
// element when one is linked, and the measure and render operations its
// subclasses implement. A base element measures (0, 0) and draws nothing.
#pragma once

#include <Nerova/CoreObject.h>
#include <Nerova/Graphics/FontSettings.h>
#include <Nerova/Graphics/Size.h>
#include <Nerova/PropertyInstanceData.h>
#include <Nerova/TypedProperty.h>

#include <cstdint>
#include <memory>

namespace Nerova {

namespace Documents {

class DocumentsManager;
class IDocumentRenderer;

class TextElement : public CoreObject {
public:
    static TypedProperty<String>* FontFamilyProperty;
    static TypedProperty<int>* FontSizeProperty;
    static TypedProperty<int>* FontEdgeSizeProperty;
    static TypedProperty<bool>* IsFontBoldProperty;
    static TypedProperty<bool>* IsFontItalicProperty;
    static TypedProperty<bool>* IsFontAntiAliasProperty;

    /// The manager is not referenced. The font starts as the registered
    /// defaults say, except the edge: no outline until one is asked for.
    explicit TextElement(DocumentsManager* manager);
    ~TextElement() override;

    TypeInfo* getTypeInfo() const override;
    static TypeInfo* getClassTypeInfo();

    virtual Size measure();
    virtual void render(IDocumentRenderer* renderer);

    /// Brings the font up to date when a font property changed: with a
    /// parent element, each property not set locally is taken from the
    /// parent's stored value.
    void updateFontData();

    /// The element whose font this one inherits (not referenced; null for
    /// none).
    void setParentElement(TextElement* parent) { m_parentElement = parent; }
    TextElement* getParentElement() const { return m_parentElement; }
    DocumentsManager* getDocumentsManager() const { return m_manager; }
    const FontSettings& getFontSettings() const { return m_font; }
    bool isFontDirty() const { return m_fontDirty; }

protected:
    /// A font property changed: the next measure looks the glyph cache up
    /// again.
    void markFontDirty() { m_fontDirty = true; }
    void clearFontDirty() { m_fontDirty = false; }

private:
    // The registrations reach the fields the properties read and write.
    friend struct DocumentAccess;

    std::uint32_t m_localFlags = 0;
    std::shared_ptr<PropertyInstanceData> m_instanceData[6];
    TextElement* m_parentElement = nullptr;
    DocumentsManager* m_manager;
    FontSettings m_font;
    bool m_fontDirty = true;
};

} // namespace Documents
} // namespace Nerova
