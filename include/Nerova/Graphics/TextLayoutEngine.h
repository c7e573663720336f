// Breaks UTF-32 text into lines at LF, CR and CR LF, asks a font where each
// glyph of a line goes, and collects the glyphs into a TextLayoutResult,
// aligning each line horizontally within the layout area.
//
// Lines are stacked from the top of the area, each one line height of the
// font below the one before, and the result's height is the sum of the line
// heights; a glyph image taller than the line reaches out of it. A line's width is where its pen ends: advances and kerning, not
// the glyph images' widths, so spaces and overhangs count as they are drawn.
#pragma once

#include <Nerova/Base/RefPtr.h>
#include <Nerova/Graphics/Size.h>
#include <Nerova/Text/UnicodeUtils.h>

#include <cstdint>

namespace Nerova {

class Font;
struct TextLayoutResult;

class TextLayoutEngine {
public:
    enum Alignment : int32_t {
        AlignLeft = 0,
        AlignCenter = 1,
        AlignRight = 2,
        /// Not implemented: laying out raises NotImplementedException.
        AlignJustify = 3,
    };
    enum LineFinishMode : int32_t {
        FinishNone = 0,
        /// Not implemented.
        FinishEllipsis = 1,
    };
    enum LayoutMode : int32_t {
        LayoutHorizontal = 0,
        /// Not implemented.
        LayoutVertical = 1,
        /// Not implemented.
        LayoutVerticalReverse = 2,
    };

    struct LayoutArea {
        int32_t x = 0;
        int32_t y = 0;
        int32_t width = 0;
        int32_t height = 0;
    };

    TextLayoutEngine();
    ~TextLayoutEngine();
    TextLayoutEngine(const TextLayoutEngine&) = delete;
    TextLayoutEngine& operator=(const TextLayoutEngine&) = delete;

    /// Takes a reference to the font (null allowed), releasing the previous.
    void setFont(Font* font);
    Font* getFont() const { return m_font.get(); }
    /// Any value other than the enumerators lays out as left.
    void setAlignment(int32_t alignment) { m_alignment = alignment; }
    int32_t getAlignment() const { return m_alignment; }
    void setLineFinishMode(int32_t mode) { m_lineFinishMode = mode; }
    int32_t getLineFinishMode() const { return m_lineFinishMode; }
    /// Any value other than the enumerators makes layout do nothing.
    void setLayoutMode(int32_t mode) { m_layoutMode = mode; }
    int32_t getLayoutMode() const { return m_layoutMode; }
    void setLayoutArea(const LayoutArea& area) { m_layoutArea = area; }
    const LayoutArea& getLayoutArea() const { return m_layoutArea; }

    /// Lays `length` units of text out into `result`. The vertical modes
    /// raise NotImplementedException before the result is touched.
    void layout(const UTF32* text, int length, TextLayoutResult* result);
    /// The text line by line into the result of the last layout call.
    void layoutText(const UTF32* text, int length);
    /// One line of `count` units at the top of `lineArea`; `lineSize`
    /// receives its width and height. Alignment 3 and line-finish mode 1
    /// raise NotImplementedException, the latter once the line's glyphs are
    /// in the result.
    void layoutLine(const UTF32* text, int count, const LayoutArea& lineArea, Size& lineSize);

private:
    RefPtr<Font> m_font;
    int32_t m_alignment = AlignLeft;
    int32_t m_lineFinishMode = FinishNone;
    int32_t m_layoutMode = LayoutHorizontal;
    LayoutArea m_layoutArea;
    TextLayoutResult* m_result = nullptr;
};

} // namespace Nerova
