#include <Nerova/Documents/TextElement.h>

namespace Nerova::Documents {

TextElement::TextElement(DocumentsManager* manager) : m_manager(manager)
{
    // The registered defaults, but without an outline: the edge size's
    // registered default would draw every text with a 20-pixel edge.
    m_font.name = String();
    m_font.size = 20;
    m_font.edgeSize = 0;
    m_font.bold = false;
    m_font.italic = false;
    m_font.antiAlias = true;
}

TextElement::~TextElement() = default;

Size TextElement::measure() { return Size{0, 0}; }

void TextElement::render(IDocumentRenderer*) { }

void TextElement::updateFontData()
{
    if (!m_fontDirty) {
        return;
    }
    if (m_parentElement != nullptr) {
        // The parent's stored values as they are: the parent is not brought
        // up to date first.
        const FontSettings& parent = m_parentElement->m_font;
        if (!hasLocalValue(FontFamilyProperty)) {
            m_font.name = parent.name;
        }
        if (!hasLocalValue(FontSizeProperty)) {
            m_font.size = parent.size;
        }
        if (!hasLocalValue(FontEdgeSizeProperty)) {
            m_font.edgeSize = parent.edgeSize;
        }
        if (!hasLocalValue(IsFontBoldProperty)) {
            m_font.bold = parent.bold;
        }
        if (!hasLocalValue(IsFontItalicProperty)) {
            m_font.italic = parent.italic;
        }
        if (!hasLocalValue(IsFontAntiAliasProperty)) {
            m_font.antiAlias = parent.antiAlias;
        }
    }
    m_fontDirty = false;
}

} // namespace Nerova::Documents
