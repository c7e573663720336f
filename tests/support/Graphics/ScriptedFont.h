// A font with fixed, simple metrics for the layout tests: every glyph image
// is 8 x 12 pixels one pixel right of the pen and 2 below the line's top,
// and advances 10 pixels, except where a test sets another advance or a
// taller image; the pair "AV" kerns by -1. It counts the placements that
// start a line.
#pragma once

#include <Nerova/Graphics/Font.h>

#include <map>
#include <utility>

namespace Nerova::Testing {

class ScriptedFont : public Font {
public:
    static constexpr int LineHeight = 19;
    static constexpr int GlyphLeft = 1;
    static constexpr int GlyphTop = 2;
    static constexpr int GlyphWidth = 8;
    static constexpr int GlyphHeight = 12;
    static constexpr int DefaultAdvance = 10;

    ScriptedFont() { m_kerning[{U'A', U'V'}] = -1; }

    void setAdvance(UTF32 ch, int advance) { m_advances[ch] = advance; }
    /// The character's image starts at `top` (negative: above the line) and
    /// is `height` pixels tall.
    void setImage(UTF32 ch, int top, int height) { m_images[ch] = {top, height}; }
    void setKerning(UTF32 left, UTF32 right, int kerning) { m_kerning[{left, right}] = kerning; }
    /// Placements asked for without a previous record.
    int getLineStartCount() const { return m_lineStarts; }

    void setName(const String& name) override { m_name = name; }
    const String& getName() const override { return m_name; }
    void setSize(int32_t) override { }
    int32_t getSize() const override { return LineHeight; }
    void setEdgeSize(int32_t) override { }
    int32_t getEdgeSize() const override { return 0; }
    void setBold(bool) override { }
    bool isBold() const override { return false; }
    void setItalic(bool) override { }
    bool isItalic() const override { return false; }
    void setAntiAlias(bool) override { }
    bool isAntiAlias() const override { return true; }
    Font* copy() const override;
    int32_t getLineHeight() override { return LineHeight; }
    GlyphPlacement* getGlyphPlacement(UTF32 ch, GlyphPlacement* previous) override;
    GlyphBitmapSet* getGlyphBitmap(UTF32) override { return &m_bitmaps; }
    FreeTypeContext* getContext() const override { return nullptr; }

private:
    String m_name;
    std::map<UTF32, int> m_advances;
    std::map<UTF32, std::pair<int, int>> m_images;
    std::map<std::pair<UTF32, UTF32>, int> m_kerning;
    GlyphPlacement m_placement;
    GlyphBitmapSet m_bitmaps;
    UTF32 m_previousChar = 0;
    int m_lineStarts = 0;
};

} // namespace Nerova::Testing
