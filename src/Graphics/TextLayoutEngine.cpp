#include <Nerova/Graphics/TextLayoutEngine.h>

#include <Nerova/Base/Exception.h>
#include <Nerova/Graphics/Font.h>
#include <Nerova/Graphics/TextLayoutResult.h>

#include <algorithm>

namespace Nerova {

namespace {

constexpr UTF32 LineFeed = 10;
constexpr UTF32 CarriageReturn = 13;

} // namespace

TextLayoutEngine::TextLayoutEngine() = default;

TextLayoutEngine::~TextLayoutEngine() = default;

void TextLayoutEngine::setFont(Font* font) { m_font.reset(font, true); }

void TextLayoutEngine::layout(const UTF32* text, int length, TextLayoutResult* result)
{
    m_result = result;
    switch (m_layoutMode) {
    case LayoutHorizontal:
        layoutText(text, length);
        break;
    case LayoutVertical:
        NR_THROW(NotImplementedException);
    case LayoutVerticalReverse:
        NR_THROW(NotImplementedException);
    default:
        break;
    }
}

void TextLayoutEngine::layoutText(const UTF32* text, int length)
{
    VerifyOperation(m_result != nullptr && m_font, __FILE__, __LINE__);
    m_result->size = Size{0, 0};
    // Emptied from the back, which keeps its storage for the next layout
    // (clearing would free it).
    Array<TextLayoutGlyph>& glyphs = m_result->glyphs;
    glyphs.detach();
    while (!glyphs.isEmpty()) {
        glyphs.removeAt(glyphs.getCount() - 1);
    }

    LayoutArea lineArea = m_layoutArea;
    auto stepOn = [&](const Size& lineSize) {
        lineArea.y += lineSize.height;
        lineArea.height -= lineSize.height;
        m_result->size.width = std::max(m_result->size.width, lineSize.width);
        m_result->size.height += lineSize.height;
    };
    int start = 0;
    for (int i = 0; i < length; ++i) {
        if (text[i] != LineFeed && text[i] != CarriageReturn) {
            continue;
        }
        Size lineSize;
        layoutLine(text + start, i - start, lineArea, lineSize);
        stepOn(lineSize);
        // A CR takes the LF after it into the same break; an LF never takes
        // a CR, so LF CR is two breaks.
        if (text[i] == CarriageReturn && i + 1 < length && text[i + 1] == LineFeed) {
            ++i;
        }
        start = i + 1;
    }
    // A text that ends with a break has no empty line after it.
    if (start != length) {
        Size lineSize;
        layoutLine(text + start, length - start, lineArea, lineSize);
        stepOn(lineSize);
    }
    // A text without any line is as tall as one empty line.
    if (m_result->size.height == 0) {
        m_result->size.height = m_font->getLineHeight();
    }
}

void TextLayoutEngine::layoutLine(const UTF32* text, int count, const LayoutArea& lineArea, Size& lineSize)
{
    VerifyOperation(m_result != nullptr && m_font, __FILE__, __LINE__);
    // Every line, an empty one too, takes one line height of the font: an
    // image taller than the line (a stacked accent, a tall mark) reaches out
    // of it and moves no line after it.
    lineSize = Size{0, m_font->getLineHeight()};
    if (count <= 0) {
        return;
    }
    Array<TextLayoutGlyph>& glyphs = m_result->glyphs;
    const int first = glyphs.getCount();
    GlyphPlacement* previous = nullptr;
    for (int i = 0; i < count; ++i) {
        // The first character of each line passes no previous record: the
        // pen starts at 0 and nothing kerns across the break.
        GlyphPlacement* placement = m_font->getGlyphPlacement(text[i], previous);
        TextLayoutGlyph glyph;
        glyph.character = text[i];
        glyph.glyphPosition = placement->glyphPosition;
        glyph.outlinePosition = placement->outlinePosition;
        glyph.outerPosition = placement->outerPosition;
        glyph.bitmapSize = placement->bitmapSize;
        // Positions are the line's: the line sits at the top of its area.
        glyph.glyphPosition.y += lineArea.y;
        glyph.outlinePosition.y += lineArea.y;
        glyph.outerPosition.y += lineArea.y;
        glyphs.add(glyph);
        previous = placement;
    }
    lineSize.width = previous->penX;

    int32_t offset = 0;
    switch (m_alignment) {
    case AlignCenter:
        offset = lineArea.x + (lineArea.width - lineSize.width) / 2;
        break;
    case AlignRight:
        offset = lineArea.x + lineArea.width - lineSize.width;
        break;
    case AlignJustify:
        NR_THROW(NotImplementedException);
    default:
        break;
    }
    if (offset != 0) {
        for (int i = first; i < glyphs.getCount(); ++i) {
            TextLayoutGlyph& glyph = glyphs[i];
            glyph.glyphPosition.x += offset;
            glyph.outlinePosition.x += offset;
            glyph.outerPosition.x += offset;
        }
    }
    if (m_lineFinishMode == FinishEllipsis) {
        NR_THROW(NotImplementedException);
    }
}

} // namespace Nerova
