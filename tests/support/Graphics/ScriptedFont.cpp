/*
 * Places glyphs from fixed metrics and per-character tables, advancing the pen in a record the
 * caller passes back.
 */
#include "support/Graphics/ScriptedFont.h"

namespace Nerova::Testing {

Font* ScriptedFont::copy() const
{
    auto* font = new ScriptedFont();
    // Replaces the constructor's default pairs; the name and line-start count are not copied.
    font->m_advances = m_advances;
    font->m_kerning = m_kerning;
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
        // The left character is kept in the font, not the record, so lines must not be
        // interleaved. With the pen at 10 after A, V kerns to 9.
        auto kern = m_kerning.find({m_previousChar, ch});
        if (kern != m_kerning.end()) {
            record->penX += kern->second;
        }
    }
    record->baseline = 14;
    record->glyphPosition = Point{record->penX + GlyphLeft, GlyphTop};
    record->outlinePosition = Point{0, 0};
    record->outerPosition = record->glyphPosition;
    record->bitmapSize = Size{GlyphWidth, GlyphHeight};
    record->previousGlyphIndex = ch;
    auto advance = m_advances.find(ch);
    record->penX += advance != m_advances.end() ? advance->second : DefaultAdvance;
    m_previousChar = ch;
    return record;
}

} // namespace Nerova::Testing
