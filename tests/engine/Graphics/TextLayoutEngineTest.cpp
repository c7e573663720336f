/*
 * Runs the text layout engine over short strings with a scripted font whose metrics are fixed, and
 * compares glyph positions, line count and text size with sums worked out by hand. The fixture
 * gives the engine its font before each test; a test then adjusts font or engine and calls
 * layout(), which fills the one shared result that the checks read. GoogleTest builds a new
 * fixture for each test, so settings carry over only between layouts within one test.
 */
#include "support/Graphics/ScriptedFont.h"

#include <Nerova/Base/Exception.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/Graphics/TextLayoutEngine.h>
#include <Nerova/Graphics/TextLayoutResult.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Nerova;
using Nerova::Testing::ScriptedFont;

namespace {

// The cast changes only the pointer type, so it relies on UTF32 having the size and representation
// of char32_t.
const UTF32* u32(const char32_t* text) { return reinterpret_cast<const UTF32*>(text); }

class TextLayoutEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_font.reset(new ScriptedFont());
        m_engine.setFont(m_font.get());
    }

    // The length is passed explicitly, so an empty string is a layout of 0 characters. The same
    // result object is reused on every call, which lets tests see what a later layout replaces or
    // leaves alone.
    void layout(const std::u32string& text)
    {
        m_engine.layout(u32(text.c_str()), static_cast<int>(text.size()), &m_result);
    }

    /// The laid-out characters, one string per line, lines told apart by y.
    std::vector<std::u32string> linesByY() const
    {
        std::vector<std::u32string> lines;
        for (const TextLayoutGlyph& glyph : m_result.glyphs) {
            const int line = (glyph.glyphPosition.y - ScriptedFont::GlyphTop) / ScriptedFont::LineHeight;
            // Growing to the glyph's line leaves any skipped lines as empty strings, so "\nab"
            // yields an empty line and then "ab". Empty lines at the end have no glyph to reveal
            // them and are absent.
            if (static_cast<int>(lines.size()) <= line) {
                lines.resize(line + 1);
            }
            lines[line] += static_cast<char32_t>(glyph.character);
        }
        return lines;
    }

    // Declared before the engine, so it is destroyed after it; the engine is handed this object as
    // a raw pointer.
    RefPtr<ScriptedFont> m_font;
    TextLayoutEngine m_engine;
    TextLayoutResult m_result;
};

} // namespace

TEST_F(TextLayoutEngineTest, BreaksLinesAtLfCrAndCrLf)
{
    struct Case {
        const char* label;
        std::u32string text;
        /// Characters of each line, empty lines included.
        std::vector<std::u32string> lines;
    };
    // A break ends its line and opens no further one: "ab\n" is one line and "\n\n" is two. CR LF
    // counts as one break, while LF CR counts as two with an empty line between.
    const Case cases[] = {
        {"LF", U"ab\ncd", {U"ab", U"cd"}},
        {"CR", U"ab\rcd", {U"ab", U"cd"}},
        {"CR LF", U"ab\r\ncd", {U"ab", U"cd"}},
        {"LF CR is two breaks", U"ab\n\rcd", {U"ab", U"", U"cd"}},
        {"trailing LF", U"ab\n", {U"ab"}},
        {"trailing CR LF", U"ab\r\n", {U"ab"}},
        {"trailing CR", U"ab\r", {U"ab"}},
        {"LF LF", U"\n\n", {U"", U""}},
        {"CR LF CR LF", U"\r\n\r\n", {U"", U""}},
        {"leading break", U"\nab", {U"", U"ab"}},
        {"empty text", U"", {}},
        {"one line", U"abc", {U"abc"}},
        {"three lines", U"a\nb\r\nc", {U"a", U"b", U"c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The font's counter keeps running across the cases, so only the difference belongs to
        // this layout.
        const int lineStartsBefore = m_font->getLineStartCount();
        layout(c.text);
        size_t glyphCount = 0;
        for (const std::u32string& line : c.lines) {
            glyphCount += line.size();
        }
        // Break characters produce no glyph, so the count is the sum of the line lengths.
        ASSERT_EQ(m_result.glyphs.getCount(), static_cast<int>(glyphCount));
        // Each line lies one line height below the one before, empty lines
        // included, and the text is as tall as its lines (one empty line
        // for an empty text).
        std::vector<std::u32string> expected = c.lines;
        // linesByY() cannot see empty lines at the end, so they are dropped here too; the height
        // check below still accounts for them.
        while (!expected.empty() && expected.back().empty()) {
            expected.pop_back();
        }
        EXPECT_EQ(linesByY(), expected);
        const int lines = static_cast<int>(c.lines.size());
        EXPECT_EQ(m_result.size.height, ScriptedFont::LineHeight * (lines == 0 ? 1 : lines));
        // Each non-empty line starts afresh, its pen at 0.
        int starts = 0;
        int maxWidth = 0;
        for (const std::u32string& line : c.lines) {
            starts += line.empty() ? 0 : 1;
            maxWidth = std::max(maxWidth, static_cast<int>(line.size()) * ScriptedFont::DefaultAdvance);
        }
        EXPECT_EQ(m_font->getLineStartCount() - lineStartsBefore, starts);
        EXPECT_EQ(m_result.size.width, maxWidth);
        int previousY = -1;
        // Glyphs come in text order, so a change of y marks the first glyph of the next line.
        for (const TextLayoutGlyph& glyph : m_result.glyphs) {
            if (glyph.glyphPosition.y != previousY) {
                EXPECT_EQ(glyph.glyphPosition.x, ScriptedFont::GlyphLeft) << "first glyph of a line";
                previousY = glyph.glyphPosition.y;
            }
            EXPECT_EQ(glyph.outerPosition, glyph.glyphPosition);
        }
    }
}

TEST_F(TextLayoutEngineTest, LineWidthIsWhereThePenEnds)
{
    // Kerned "AV" and a wide space: the pen, not the images' widths.
    m_font->setAdvance(U' ', 6);
    layout(U"AV A");
    // A advances 10, kerning takes back 1, V adds 10, the space 6 and the last A 10, which gives
    // 35.
    EXPECT_EQ(m_result.size.width, 10 - 1 + 10 + 6 + 10);
    ASSERT_EQ(m_result.glyphs.getCount(), 4);
    EXPECT_EQ(m_result.glyphs[1].glyphPosition.x, 10 - 1 + ScriptedFont::GlyphLeft);
    EXPECT_EQ(m_result.glyphs[1].bitmapSize.width, ScriptedFont::GlyphWidth);
}

// The shift is the free width, halved for centre. With an area 100 wide, the 31 wide line has 69
// free: centre gives 34, the half being cut off, and right gives 69. Centre and right also add the
// area's x, so right at x 10 gives 79; left stays at 0 even there.
TEST_F(TextLayoutEngineTest, AlignsEachLineWithinTheArea)
{
    // First line 31 wide, second 10.
    m_font->setAdvance(U'z', 11);
    struct Case {
        const char* label;
        int alignment;
        int areaX;
        int firstShift;
        int secondShift;
    };
    const Case cases[] = {
        {"left", TextLayoutEngine::AlignLeft, 10, 0, 0},
        {"centre", TextLayoutEngine::AlignCenter, 0, 34, 45},
        {"centre at x 10", TextLayoutEngine::AlignCenter, 10, 44, 55},
        {"right at x 10", TextLayoutEngine::AlignRight, 10, 79, 100},
        {"unknown value as left", 9, 10, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        m_engine.setAlignment(c.alignment);
        m_engine.setLayoutArea({c.areaX, 0, 100, 200});
        layout(U"xyz\nx");
        ASSERT_EQ(m_result.glyphs.getCount(), 4);
        EXPECT_EQ(m_result.size.width, 31);
        const int firstX[] = {0, 10, 20};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(m_result.glyphs[i].glyphPosition.x, firstX[i] + ScriptedFont::GlyphLeft + c.firstShift);
            EXPECT_EQ(m_result.glyphs[i].outerPosition.x, firstX[i] + ScriptedFont::GlyphLeft + c.firstShift);
            // Alignment moves the outline position as well; here it holds the bare shift, without
            // pen position or GlyphLeft.
            EXPECT_EQ(m_result.glyphs[i].outlinePosition.x, c.firstShift);
        }
        EXPECT_EQ(m_result.glyphs[3].glyphPosition.x, ScriptedFont::GlyphLeft + c.secondShift);
    }
}

TEST_F(TextLayoutEngineTest, LinesStartAtTheAreasTop)
{
    m_engine.setLayoutArea({0, 7, 100, 100});
    layout(U"a\nb");
    ASSERT_EQ(m_result.glyphs.getCount(), 2);
    EXPECT_EQ(m_result.glyphs[0].glyphPosition.y, 7 + ScriptedFont::GlyphTop);
    EXPECT_EQ(m_result.glyphs[1].glyphPosition.y, 7 + ScriptedFont::LineHeight + ScriptedFont::GlyphTop);
    // The area's offset of 7 moves the lines but is not part of the text's height.
    EXPECT_EQ(m_result.size.height, 2 * ScriptedFont::LineHeight);
}

TEST_F(TextLayoutEngineTest, ATallGlyphReachesOutOfItsLineAndMovesNoLine)
{
    // Images taller than the line, reaching above it and below it: the
    // lines still follow one line height apart.
    m_font->setImage(U'T', -6, 2 * ScriptedFont::LineHeight);
    m_font->setImage(U'g', 4, ScriptedFont::LineHeight + 3);
    m_engine.setLayoutArea({0, 5, 100, 100});
    layout(U"aT\ngb\nc");
    ASSERT_EQ(m_result.glyphs.getCount(), 5);
    // In the order a, T, g, b, c. An image's own top replaces GlyphTop, so T lies at 5 - 6 = -1,
    // above the area, while b keeps its usual place beside g.
    const int expectedY[] = {5 + ScriptedFont::GlyphTop, 5 - 6, 5 + ScriptedFont::LineHeight + 4,
        5 + ScriptedFont::LineHeight + ScriptedFont::GlyphTop,
        5 + 2 * ScriptedFont::LineHeight + ScriptedFont::GlyphTop};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m_result.glyphs[i].glyphPosition.y, expectedY[i]);
        EXPECT_EQ(m_result.glyphs[i].outerPosition.y, expectedY[i]);
    }
    EXPECT_EQ(m_result.glyphs[1].bitmapSize.height, 2 * ScriptedFont::LineHeight);
    EXPECT_EQ(m_result.size.height, 3 * ScriptedFont::LineHeight);
}

TEST_F(TextLayoutEngineTest, UnimplementedModesRaise)
{
    // Gives the result known contents, two glyphs and width 20, which the loop expects to find
    // unchanged after each mode.
    layout(U"ab");
    const int count = m_result.glyphs.getCount();
    // The vertical modes raise before the result is touched; unknown modes
    // do nothing.
    for (int mode :
        {int(TextLayoutEngine::LayoutVertical), int(TextLayoutEngine::LayoutVerticalReverse), 5}) {
        SCOPED_TRACE(mode);
        m_engine.setLayoutMode(mode);
        if (mode == 5) {
            EXPECT_NO_THROW(layout(U"xyz"));
        } else {
            EXPECT_THROW(layout(U"xyz"), NotImplementedException);
        }
        EXPECT_EQ(m_result.glyphs.getCount(), count);
        EXPECT_EQ(m_result.glyphs[0].character, U'a');
        EXPECT_EQ(m_result.size.width, 20);
    }
    // The alignment and finish mode checks below need the horizontal mode, as the loop ends on a
    // mode that lays out nothing.
    m_engine.setLayoutMode(TextLayoutEngine::LayoutHorizontal);

    m_engine.setAlignment(TextLayoutEngine::AlignJustify);
    EXPECT_THROW(layout(U"xyz"), NotImplementedException);
    // An empty line reaches neither the alignment nor the finish mode.
    EXPECT_NO_THROW(layout(U"\n\n"));
    m_engine.setAlignment(TextLayoutEngine::AlignRight);
    m_engine.setLayoutArea({0, 0, 100, 100});
    m_engine.setLineFinishMode(TextLayoutEngine::FinishEllipsis);
    // The line "xy" is aligned before its finish mode raises, so the exception leaves a partly
    // filled result: x is at 100 - 20 = 80 and z is not laid out.
    EXPECT_THROW(layout(U"xy\nz"), NotImplementedException);
    // The first line is in the result, already aligned.
    ASSERT_EQ(m_result.glyphs.getCount(), 2);
    EXPECT_EQ(m_result.glyphs[0].glyphPosition.x, 80 + ScriptedFont::GlyphLeft);
}

TEST_F(TextLayoutEngineTest, ALayoutReplacesTheGlyphsOfTheLastAndSharesNothing)
{
    layout(U"abcdef");
    // If the next layout wrote into storage shared with this copy, the copy would change along
    // with the result.
    Array<TextLayoutGlyph> kept = m_result.glyphs;
    layout(U"xy");
    ASSERT_EQ(m_result.glyphs.getCount(), 2);
    EXPECT_EQ(m_result.glyphs[0].character, U'x');
    EXPECT_EQ(kept.getCount(), 6) << "a copy taken before keeps its glyphs";
    EXPECT_FALSE(kept.sharesCoreWith(m_result.glyphs));
}
