/*
 * Places glyphs from per-character tables, so layout results can be worked out by hand. A null
 * previous record starts a line in the font's own m_placement; otherwise the given record is
 * updated in place and returned.
 */
#include "support/Graphics/ScriptedFont.h"

namespace Nerova::Testing {

Font* ScriptedFont::copy() const
{
    auto* font = new ScriptedFont();
    font->m_advances = m_advances;
    font->m_kerning = m_kerning;
    font->m_images = m_images;
    return font;
}

GlyphPlacement* ScriptedFont::getGlyphPlacement(UTF32 ch, GlyphPlacement* previous)
{
    GlyphPlacement* record = previous;
    if (record == nullptr) {
        ++m_lineStarts;
        m_placement = GlyphPlacement{};
        record = &m_placement;
    } else {
        // The left character comes from m_previousChar, not the record, so lines cannot be placed
        // interleaved. After "A" the pen is 10, and "V" pulls it back to 9.
        auto kern = m_kerning.find({m_previousChar, ch});
        if (kern != m_kerning.end()) {
            record->penX += kern->second;
        }
    }
    record->baseline = 14;
    auto image = m_images.find(ch);
    const int top = image != m_images.end() ? image->second.first : GlyphTop;
    const int height = image != m_images.end() ? image->second.second : GlyphHeight;
    record->glyphPosition = Point{record->penX + GlyphLeft, top};
    record->outlinePosition = Point{0, 0};
    record->outerPosition = record->glyphPosition;
    record->bitmapSize = Size{GlyphWidth, height};
    record->previousGlyphIndex = ch;
    auto advance = m_advances.find(ch);
    record->penX += advance != m_advances.end() ? advance->second : DefaultAdvance;
    m_previousChar = ch;
    return record;
}

} // namespace Nerova::Testing
