/*
 * Compares the engine's font measuring and rendering with an oracle that reads the same font file
 * through plain FreeType, so most expected numbers are computed during the run. placeWithFont
 * walks a line through the font and copies each placement into the oracle's glyph form;
 * expectSameGlyphs and expectSameImage then compare the fields and the image bytes. Fonts are made
 * from settings that are only recorded: the first query opens the face and clears the modified
 * flag. A line has to be placed in order, since each placement builds on the record of the glyph
 * before. Further tests cover face ids, name lookup, files that cannot be opened, cache eviction,
 * memory use, narrow and wide text, and faces that hold only bitmaps.
 */
#include "support/Graphics/FontTestSupport.h"
#include "support/ResourceLimits.h"

#include <Nerova/Base/Exception.h>
#include <Nerova/Graphics/Bitmap.h>
#include <NerovaSys/Text/CodePage.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Nerova;
using namespace Nerova::Testing;
using Nerova::Fixtures::FreeTypeOracle;
using Nerova::Fixtures::OracleGlyph;
using Nerova::Fixtures::OracleImage;
using Nerova::Fixtures::OracleStyle;

namespace {

/// The line as the engine places it: first glyph without a previous record,
/// each following one with the record returned before.
std::vector<OracleGlyph> placeWithFont(Font& font, std::u32string_view text)
{
    std::vector<OracleGlyph> glyphs;
    // A null record starts a line: the pen is at 0 and nothing is kerned against an earlier glyph.
    GlyphPlacement* previous = nullptr;
    for (char32_t ch : text) {
        GlyphPlacement* placement = font.getGlyphPlacement(ch, previous);
        // The font hands back the same record for each glyph of the line, updated in place, so the
        // fields are copied out before the next call overwrites them. Keeping the pointers instead
        // would make all entries show the last glyph.
        OracleGlyph glyph;
        // Once a glyph is placed, previousGlyphIndex holds that glyph's own index, ready to be the
        // left side of the next kerning pair.
        glyph.index = placement->previousGlyphIndex;
        glyph.x = placement->glyphPosition.x;
        glyph.y = placement->glyphPosition.y;
        glyph.width = placement->bitmapSize.width;
        glyph.height = placement->bitmapSize.height;
        // penX is the pen after this glyph's advance, so the value of the last glyph is where the
        // line ends.
        glyph.penX = placement->penX;
        glyph.outlineX = placement->outlinePosition.x;
        glyph.outlineY = placement->outlinePosition.y;
        glyphs.push_back(glyph);
        previous = placement;
    }
    return glyphs;
}

// The ASSERT on the sizes leaves only this helper, and the calling test carries on, marked as
// failed. It has to come first because the loop indexes both vectors by the length of the actual
// one.
void expectSameGlyphs(const std::vector<OracleGlyph>& actual, const std::vector<OracleGlyph>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "glyph " << i);
        EXPECT_EQ(actual[i].index, expected[i].index);
        EXPECT_EQ(actual[i].x, expected[i].x);
        EXPECT_EQ(actual[i].y, expected[i].y);
        EXPECT_EQ(actual[i].width, expected[i].width);
        EXPECT_EQ(actual[i].height, expected[i].height);
        EXPECT_EQ(actual[i].penX, expected[i].penX);
        EXPECT_EQ(actual[i].outlineX, expected[i].outlineX);
        EXPECT_EQ(actual[i].outlineY, expected[i].outlineY);
    }
}

void expectSameImage(const Bitmap& bitmap, const OracleImage& expected)
{
    // An expected image without rows counts as a failure, so callers leave out the space, which is
    // placed but has no image.
    ASSERT_GT(expected.rows, 0);
    EXPECT_EQ(bitmap.getWidth(), expected.width);
    EXPECT_EQ(bitmap.getHeight(), expected.rows);
    EXPECT_EQ(bitmap.getPitch(), expected.pitch);
    // FreeType's pixel mode 1 is its one-bit mode, which the engine keeps as format 1; the grey
    // images compared here become format 2.
    EXPECT_EQ(bitmap.getFormat(), expected.pixelMode == 1 ? 1 : 2);
    // The sizes must agree before the bytes are compared: the vector below is built from as many
    // bytes as the oracle has, and a shorter bitmap would be read past its end.
    ASSERT_EQ(bitmap.getData().getSize(), expected.bytes.size());
    const uint8_t* data = bitmap.getData().getConstData();
    EXPECT_EQ(std::vector<uint8_t>(data, data + expected.bytes.size()), expected.bytes);
}

// Pairs such as AV and To bring in kerning, and the longer lines add spaces, digits and
// punctuation. As the pen adds up along a line, an error at one glyph also shows in the positions
// after it.
const std::u32string kLines[] = {U"AV", U"To", U"AVATAR Tower", U"WAVE yoyo", U"fi, ff; 0123", U"Ta Te Vo"};

} // namespace

TEST_F(FontTest, NewFontHasTheDocumentedSettings)
{
    RefPtr<FreeTypeFont> font(new FreeTypeFont(context()));
    EXPECT_TRUE(font->getName().isEmpty());
    EXPECT_EQ(font->getSize(), 16);
    EXPECT_EQ(font->getEdgeSize(), 0);
    EXPECT_FALSE(font->isBold());
    EXPECT_FALSE(font->isItalic());
    EXPECT_FALSE(font->isAntiAlias());
    EXPECT_FALSE(font->isModified());
    EXPECT_EQ(font->getContext(), context());
    // One reference is the fixture's, the other was taken by the font, which keeps its context
    // alive by itself.
    EXPECT_EQ(context()->getReferenceCount(), 2);
}

TEST_F(FontTest, SettersOnlyRecordAndCopyKeepsEverySetting)
{
    RefPtr<FreeTypeFont> font = makeFont(context(), makeSettings(sansName(), 20, 3, true, true, false));
    EXPECT_TRUE(font->isModified());
    // No face is open yet although all settings are in place: opening is left to the first query,
    // so a bad name or size does not fail in a setter.
    EXPECT_EQ(context()->getOpenedFaceCount(), 0);
    RefPtr<Font> copy(font->copy());
    // copy() returns an object that already carries one reference, and RefPtr takes that one over
    // without adding its own. A count of 2 here would mean a copy that is never freed.
    EXPECT_EQ(copy->getReferenceCount(), 1);
    EXPECT_EQ(copy->getName(), String(sansName()));
    EXPECT_EQ(copy->getSize(), 20);
    EXPECT_EQ(copy->getEdgeSize(), 3);
    EXPECT_TRUE(copy->isBold());
    EXPECT_TRUE(copy->isItalic());
    EXPECT_FALSE(copy->isAntiAlias());
    EXPECT_EQ(copy->getContext(), context());
}

TEST_F(FontTest, MetricsPlacementsAndTextSizesAgreeWithPlainFreeType)
{
    for (const TestFace& face : testFaces()) {
        for (int size : {16, 20}) {
            SCOPED_TRACE(testing::Message() << face.label << " " << size << " px");
            FreeTypeOracle oracle(face.path, size);
            ASSERT_TRUE(oracle.ok());
            RefPtr<FreeTypeFont> font = makeFont(context(), makeSettings(face.name, size));
            // As the first query, this opens the face and applies the recorded settings; only then
            // is the modified flag down and are the load flags below those of this font.
            EXPECT_EQ(font->getLineHeight(), oracle.lineHeight());
            EXPECT_FALSE(font->isModified());
            // The reported maximum is a square whose side is the line height, not the bounds of
            // the largest image; some fonts have marks that are taller than that.
            EXPECT_EQ(wh(font->getGlyphMaxSize()), std::make_pair(oracle.lineHeight(), oracle.lineHeight()));
            EXPECT_EQ(font->getImageType().flags, FT_LOAD_RENDER);
            for (const std::u32string& line : kLines) {
                SCOPED_TRACE(testing::Message() << "line of " << line.size());
                expectSameGlyphs(placeWithFont(*font, line), oracle.placeLine(line, {}));
                EXPECT_EQ(font->getGlyphPlacement(line[0], nullptr)->baseline, oracle.baseline());
                // The height of a measured line is the line height whichever glyphs it holds; only
                // the width depends on the text.
                EXPECT_EQ(wh(font->getTextSize(u32(line.c_str()), static_cast<int>(line.size()))),
                    std::make_pair(oracle.textWidth(line), oracle.lineHeight()));
            }
        }
    }
}

TEST_F(FontTest, KerningAppliesOnlyBetweenGlyphsOfAKerningFace)
{
    // "AV" kerns in DejaVu Sans and not in DejaVu Sans Mono, whose pen
    // simply advances.
    for (const TestFace& face : testFaces()) {
        SCOPED_TRACE(face.label);
        FreeTypeOracle oracle(face.path, 16);
        RefPtr<FreeTypeFont> font = makeFont(context(), makeSettings(face.name, 16));
        GlyphPlacement* a = font->getGlyphPlacement(U'A', nullptr);
        // Both values are read before V is placed. That call writes into the same record, after
        // which a->penX would be the pen behind V and a->previousGlyphIndex the index of V.
        const int advanceA = a->penX;
        const unsigned indexA = a->previousGlyphIndex;
        GlyphPlacement* v = font->getGlyphPlacement(U'V', a);
        EXPECT_EQ(v, a) << "the record is updated in place";
        // The record now names V, so this asks for the kerning of the pair A, V, with A's index
        // taken from the copy saved above.
        const int kern = oracle.kerning(indexA, v->previousGlyphIndex);
        // Checks the oracle as well: if it reported no kerning for DejaVu Sans, the position check
        // below would pass without any kerning being tested.
        EXPECT_EQ(oracle.hasKerning(), face.path == Fixtures::DejaVuFonts::sans());
        if (oracle.hasKerning()) {
            EXPECT_NE(kern, 0);
        }
        // V starts at the pen behind A, plus the kerning, plus V's own left offset. The offset
        // comes from placing V alone, where the pen is 0 and nothing kerns. If A advanced by 11,
        // the pair kerned by -1 and V's offset were 0, V would lie at 10.
        EXPECT_EQ(v->glyphPosition.x, advanceA + kern + oracle.placeLine(U"V", {})[0].x);
        // A new line starts afresh: no kerning against the V before it.
        GlyphPlacement* again = font->getGlyphPlacement(U'A', nullptr);
        EXPECT_EQ(again->penX, advanceA);
        EXPECT_EQ(again->glyphPosition.x, oracle.placeLine(U"A", {})[0].x);
    }
}

TEST_F(FontTest, StylesPlaceAndRenderAsPlainFreeTypeDoes)
{
    struct Case {
        const char* label;
        OracleStyle style;
        FT_Int32 flags;
    };
    // Plain text lets FreeType render while loading. Bold, italic and an edge all work on the
    // outline, so their rows swap FT_LOAD_RENDER for FT_LOAD_NO_BITMAP, which also keeps embedded
    // bitmaps from being loaded in its place. Turning antialiasing off adds FT_LOAD_MONOCHROME in
    // either case.
    const Case cases[] = {
        {"plain", {}, FT_LOAD_RENDER},
        {"no antialias", {.antiAlias = false}, FT_LOAD_RENDER | FT_LOAD_MONOCHROME},
        {"bold", {.bold = true}, FT_LOAD_NO_BITMAP},
        {"italic", {.italic = true}, FT_LOAD_NO_BITMAP},
        {"bold italic mono", {.bold = true, .italic = true, .antiAlias = false},
            FT_LOAD_NO_BITMAP | FT_LOAD_MONOCHROME},
        {"edge 2", {.edge = 2}, FT_LOAD_NO_BITMAP},
        {"edge 1 bold", {.bold = true, .edge = 1}, FT_LOAD_NO_BITMAP},
    };
    for (const TestFace& face : testFaces()) {
        for (int size : {16, 20}) {
            FreeTypeOracle oracle(face.path, size);
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << face.label << " " << size << " px " << c.label);
                const OracleStyle& s = c.style;
                RefPtr<FreeTypeFont> font =
                    makeFont(context(), makeSettings(face.name, size, s.edge, s.bold, s.italic, s.antiAlias));
                // A query has to come before the flags and the stroker are read, since making the
                // font has only recorded its settings.
                EXPECT_EQ(font->getLineHeight(), oracle.lineHeight());
                EXPECT_EQ(font->getImageType().flags, c.flags);
                // The stroker draws the outline image, so a font without an edge has none.
                EXPECT_EQ(font->getStroker() != nullptr, s.edge > 0);
                for (std::u32string line : {U"AVW", U"To g"}) {
                    const auto glyphs = placeWithFont(*font, line);
                    expectSameGlyphs(glyphs, oracle.placeLine(line, s));
                    // The same line again, glyph by glyph, for the outline
                    // positions and the images.
                    GlyphPlacement* previous = nullptr;
                    for (char32_t ch : line) {
                        GlyphPlacement* p = font->getGlyphPlacement(ch, previous);
                        previous = p;
                        // outerPosition is the start of the outermost image: that of the outline
                        // where there is an edge, otherwise that of the glyph itself. Without an
                        // edge the outline position stays at (0, 0), which is no place in the
                        // line.
                        if (s.edge > 0) {
                            EXPECT_EQ(p->outerPosition, p->outlinePosition);
                        } else {
                            EXPECT_EQ(p->outlinePosition, (Point{0, 0}));
                            EXPECT_EQ(p->outerPosition, p->glyphPosition);
                        }
                        // A space moves the pen but has no image to compare, so it is skipped only
                        // after its placement has been checked and handed on as the previous
                        // record.
                        if (ch == U' ') {
                            continue;
                        }
                        GlyphBitmapSet* set = font->getGlyphBitmap(ch);
                        ASSERT_NE(set->glyphBitmap, nullptr);
                        expectSameImage(*set->glyphBitmap, oracle.renderGlyph(ch, s, false));
                        // bitmapSize describes the glyph's own image even when there is an edge;
                        // the outline image may be larger.
                        EXPECT_EQ(set->glyphBitmap->getWidth(), p->bitmapSize.width);
                        EXPECT_EQ(set->glyphBitmap->getHeight(), p->bitmapSize.height);
                        if (s.edge > 0) {
                            ASSERT_NE(set->outlineBitmap, nullptr);
                            // The offset is the edge size as set, for example 2 for an edge of 2.
                            // Where the outline image really starts is told by outlinePosition,
                            // which can differ from the glyph's position by more than that.
                            EXPECT_EQ(set->outlineOffset, s.edge);
                            expectSameImage(*set->outlineBitmap, oracle.renderGlyph(ch, s, true));
                        } else {
                            EXPECT_EQ(set->outlineBitmap, nullptr);
                            EXPECT_EQ(set->outlineOffset, 0);
                        }
                    }
                }
            }
        }
    }
}

TEST_F(FontTest, EveryImageIsPlacedWhereItsRenderedBitmapStarts)
{
    // A monochrome image may start a row below the top the outline's
    // metrics give, and a stroked outline may start more than an edge's
    // width before the glyph: each image is placed by its own left and top.
    const std::string path = Fixtures::LiberationFonts::sans();
    ASSERT_EQ(access(path.c_str(), R_OK), 0) << path << " (Debian's fonts-liberation2)";
    context()->registerFontFile(NR_T("Test Liberation Sans"), toEngineText(path));
    struct Case {
        const char* label;
        int size;
        OracleStyle style;
    };
    const Case cases[] = {
        {"13 mono", 13, {.antiAlias = false}},
        {"30 mono", 30, {.antiAlias = false}},
        {"13 edge 1", 13, {.edge = 1}},
        {"30 edge 2", 30, {.edge = 2}},
        {"18 edge 3 mono", 18, {.antiAlias = false, .edge = 3}},
        {"20 edge 2 bold italic", 20, {.bold = true, .italic = true, .edge = 2}},
    };
    // Accented capitals reach high above the baseline, g, j and q fall below it, and the space has
    // no image but still moves the pen.
    const std::u32string line = U"\u00C5\u00C9\u00CEgjq O\u00E5@";
    // These two record whether the font showed the effects under test at all. If neither came up,
    // placement by metrics and placement by the rendered image would give equal numbers and the
    // test would prove nothing.
    bool monoStartsElsewhere = false;
    bool outlineStartsElsewhere = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const OracleStyle& s = c.style;
        FreeTypeOracle oracle(path, c.size);
        ASSERT_TRUE(oracle.ok());
        RefPtr<FreeTypeFont> font = makeFont(context(),
            makeSettings(NR_T("Test Liberation Sans"), c.size, s.edge, s.bold, s.italic, s.antiAlias));
        const auto expected = oracle.placeLine(line, s);
        expectSameGlyphs(placeWithFont(*font, line), expected);
        int pen = 0;
        for (size_t i = 0; i < line.size(); ++i) {
            const OracleGlyph& g = expected[i];
            // Compares where the image really starts with where the outline's metrics would put
            // it. With a baseline of 15 and a metrics top of 10 the metrics give y = 5; an image
            // whose first row lies one lower starts at 6 and sets the flag.
            if (!s.antiAlias && g.y != oracle.baseline() - g.metricsTop) {
                monoStartsElsewhere = true;
            }
            // Moving the glyph's corner out by the edge is only an estimate of where the outline
            // starts. For a glyph at x = 10 with edge 2 that gives 8, and a stroke that starts at
            // 7 sets the flag.
            if (s.edge > 0 && (g.outlineX != g.x - s.edge || g.outlineY != g.y - s.edge)) {
                outlineStartsElsewhere = true;
            }
            // The engine's own images say the same.
            if (line[i] != U' ') {
                // Placed with no previous record, the glyph stands at pen 0, so its x is the left
                // offset of its image and can be compared with the oracle's image directly.
                GlyphPlacement* p = font->getGlyphPlacement(line[i], nullptr);
                GlyphBitmapSet* set = font->getGlyphBitmap(line[i]);
                const OracleImage image = oracle.renderGlyph(line[i], s, false);
                expectSameImage(*set->glyphBitmap, image);
                // FreeType counts top upwards from the baseline, while y counts downwards from the
                // top of the line, hence the subtraction: baseline 15 and top 12 give y = 3.
                EXPECT_EQ(p->glyphPosition, (Point{image.left, oracle.baseline() - image.top}));
                if (s.edge > 0) {
                    const OracleImage outline = oracle.renderGlyph(line[i], s, true);
                    expectSameImage(*set->outlineBitmap, outline);
                    EXPECT_EQ(p->outlinePosition, (Point{outline.left, oracle.baseline() - outline.top}));
                    // Taking the pen off the oracle's position in the line leaves the outline's
                    // own left offset. This holds only while no pair in the line kerns, so a
                    // changed line must keep to such pairs.
                    EXPECT_EQ(g.outlineX - pen, outline.left);
                }
            }
            // Done for spaces too, outside the check for an image, or the glyph after a space
            // would be compared against a pen that lags behind.
            pen = g.penX;
        }
    }
    // Guards the comparison against cases that show nothing.
    EXPECT_TRUE(monoStartsElsewhere) << "no monochrome image starts off its metrics";
    EXPECT_TRUE(outlineStartsElsewhere) << "every outline starts an edge before its glyph";
}

TEST_F(FontTest, BoldAndItalicChangeTheImage)
{
    // Guards the comparison above against an oracle that styles nothing.
    FreeTypeOracle oracle(Fixtures::DejaVuFonts::sans(), 16);
    const OracleImage plain = oracle.renderGlyph(U'W', {}, false);
    const OracleImage bold = oracle.renderGlyph(U'W', {.bold = true}, false);
    const OracleImage italic = oracle.renderGlyph(U'W', {.italic = true}, false);
    // Bold thickens the strokes and the slant pushes the top sideways, so either makes the W wider
    // than the plain one.
    EXPECT_GT(bold.width, plain.width);
    EXPECT_GT(italic.width, plain.width);
    RefPtr<FreeTypeFont> font = makeFont(context(), makeSettings(sansName(), 16, 0, true));
    font->getLineHeight();
    EXPECT_EQ(font->getGlyphBitmap(U'W')->glyphBitmap->getWidth(), bold.width);
}

TEST_F(FontTest, FontsOfOneFaceKeepTheirOwnSizes)
{
    // Two sizes of one face: whichever was looked up last must not make the
    // other kern or load at the wrong size, also where the other is not
    // refreshed again (a clean font, a glyph after the first of a line) and
    // its glyphs come from the caches.
    FreeTypeOracle oracle16(Fixtures::DejaVuFonts::sans(), 16);
    FreeTypeOracle oracle32(Fixtures::DejaVuFonts::sans(), 32);
    const auto expected16 = oracle16.placeLine(U"AV", {});
    RefPtr<FreeTypeFont> small = makeFont(context(), makeSettings(sansName(), 16));
    RefPtr<FreeTypeFont> large = makeFont(context(), makeSettings(sansName(), 32));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "glyphs loaded" : "glyphs cached");
        // The 16 px line is left half placed here. The other font then runs a whole line through
        // the same face at 32 px before V is placed, and first must still be the small font's
        // record, untouched by the large font.
        GlyphPlacement* first = small->getGlyphPlacement(U'A', nullptr);
        expectSameGlyphs(placeWithFont(*large, U"AV"), oracle32.placeLine(U"AV", {}));
        // V continues a line and so triggers no refresh. Had the face stayed at 32 px, its width,
        // kerning and advance would come out about twice the expected ones.
        GlyphPlacement* second = small->getGlyphPlacement(U'V', first);
        EXPECT_EQ(second->bitmapSize.width, expected16[1].width);
        EXPECT_EQ(second->glyphPosition.x, expected16[1].x);
        EXPECT_EQ(second->penX, expected16[1].penX);
        // The same interleaving for whole texts: the large font is measured directly before the
        // small one.
        large->getTextSize(u32(U"AV"), 2);
        EXPECT_EQ(wh(small->getTextSize(u32(U"AV"), 2)),
            std::make_pair(oracle16.textWidth(U"AV"), oracle16.lineHeight()));
    }
}

TEST_F(FontTest, UprightAndItalicOfOneNameAreCachedApart)
{
    // The cache's image key has no slant: an upright and an italic font of
    // one name would otherwise share whichever images were loaded first.
    FreeTypeOracle oracle(Fixtures::DejaVuFonts::sans(), 16);
    RefPtr<FreeTypeFont> upright = makeFont(context(), makeSettings(sansName(), 16));
    RefPtr<FreeTypeFont> italic = makeFont(context(), makeSettings(sansName(), 16, 0, false, true));
    // The first round loads the images and the second finds both styles in the cache, so each font
    // is checked after the other one has used the same name.
    for (int round = 0; round < 2; ++round) {
        expectSameGlyphs(placeWithFont(*upright, U"W"), oracle.placeLine(U"W", {}));
        expectSameImage(*upright->getGlyphBitmap(U'W')->glyphBitmap, oracle.renderGlyph(U'W', {}, false));
        expectSameGlyphs(placeWithFont(*italic, U"W"), oracle.placeLine(U"W", {.italic = true}));
        expectSameImage(
            *italic->getGlyphBitmap(U'W')->glyphBitmap, oracle.renderGlyph(U'W', {.italic = true}, false));
    }
    // The slant is part of the face id, and the id is part of the cache's key; that is what
    // separates the two fonts.
    EXPECT_NE(upright->getFaceId(), italic->getFaceId());
}

TEST(FreeTypeContext, FaceIdsAreNeverNullAndDistinctPerNameAndSlant)
{
    RefPtr<FreeTypeContext> context(new FreeTypeContext());
    // FTC_FaceID is a pointer type, so an id equal to a hash of 0 would be null and could not be
    // told from no face.
    const FTC_FaceID empty = context->getFaceId(String(), false);
    EXPECT_NE(empty, nullptr) << "the empty name hashes to 0";
    const FTC_FaceID emptyItalic = context->getFaceId(String(), true);
    const FTC_FaceID name = context->getFaceId(String(NR_T("Some Font")), false);
    const FTC_FaceID nameItalic = context->getFaceId(String(NR_T("Some Font")), true);
    const std::vector<FTC_FaceID> ids = {empty, emptyItalic, name, nameItalic};
    for (size_t i = 0; i < ids.size(); ++i) {
        EXPECT_NE(ids[i], nullptr);
        // Starting at i + 1 compares each pair once, six pairs for the four ids.
        for (size_t j = i + 1; j < ids.size(); ++j) {
            EXPECT_NE(ids[i], ids[j]) << i << " and " << j;
        }
    }
    // Asking again must give the same id, since the caches find a face by it; a new id for each
    // call would open the file again.
    EXPECT_EQ(context->getFaceId(String(NR_T("Some Font")), true), nameItalic);
    // The way back from id to name gives the bare name; the slant does not show in it.
    ASSERT_NE(context->findFaceName(nameItalic), nullptr);
    EXPECT_EQ(*context->findFaceName(nameItalic), String(NR_T("Some Font")));
}

TEST(FreeTypeContext, NamesResolveThroughTheRegistryTheFontConfigurationOrAsAPath)
{
    RefPtr<FreeTypeContext> context(new FreeTypeContext());
    registerTestFonts(*context);
    FreeTypeContext::FontFile file;
    ASSERT_TRUE(context->resolveFontFile(sansName(), file));
    EXPECT_EQ(file.path, Fixtures::DejaVuFonts::sans());
    EXPECT_EQ(file.faceIndex, 0);
    // A family the system knows: the file fontconfig gives, whose face is
    // that family.
    ASSERT_TRUE(context->resolveFontFile(String(NR_T("DejaVu Sans Mono")), file));
    FreeTypeOracle byFamily(file.path, 16, file.faceIndex);
    ASSERT_TRUE(byFamily.ok()) << file.path;
    // The file that holds this family depends on the system, so the check is on the family name
    // found in the file and not on a path.
    EXPECT_EQ(byFamily.familyName(), "DejaVu Sans Mono");
    // Not a family: the name is a path.
    const String asPath = toEngineText(Fixtures::DejaVuFonts::sans());
    ASSERT_TRUE(context->resolveFontFile(asPath, file));
    EXPECT_EQ(file.path, Fixtures::DejaVuFonts::sans());
    EXPECT_EQ(file.faceIndex, 0);
    // And a font made with that name uses that file.
    FreeTypeOracle oracle(Fixtures::DejaVuFonts::sans(), 16);
    RefPtr<FreeTypeFont> font = makeFont(context.get(), makeSettings(asPath.getCStr(), 16));
    EXPECT_EQ(font->getTextSize(u32(U"AV"), 2).width, oracle.textWidth(U"AV"));
    // The empty name is the system's default font.
    RefPtr<FreeTypeFont> fallback = makeFont(context.get(), makeSettings(NR_T(""), 16));
    // Which font the system takes as its default is not known here, so only a usable line height
    // can be expected.
    EXPECT_GT(fallback->getLineHeight(), 0);
}

TEST_F(FontTest, AMissingFontFileFailsAndTheFontStaysModified)
{
    RefPtr<FreeTypeFont> font = makeFont(context(), makeSettings(NR_T("/nonexistent/font.ttf"), 16));
    // The second attempt shows that a failure is not remembered as a finished refresh. If the
    // modified flag were cleared before the face was open, the next query would go on without a
    // face.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            font->getLineHeight();
            FAIL() << "no exception";
        } catch (const InvalidOperationException& e) {
            const String message(e.getMessage());
            // The 1 is FreeType's error code for a resource that cannot be opened.
            const String expected(NR_T("failed FTC_Manager_LookupFace : 1\n"));
            EXPECT_NE(
                std::basic_string<TChar>(message.getCStr()).find(expected.getCStr()), std::string::npos);
            const std::basic_string<TChar> file(e.getSourceFile());
            EXPECT_NE(file.find(NR_T("src/Graphics/FreeTypeFont")), std::string::npos);
        }
        EXPECT_TRUE(font->isModified());
    }
    // Fixing the name makes the next query work.
    font->setName(sansName());
    // The same font object recovers once its name is changed; nothing of the failed attempts stays
    // behind.
    EXPECT_EQ(font->getLineHeight(), FreeTypeOracle(Fixtures::DejaVuFonts::sans(), 16).lineHeight());
}

namespace {

/// Watches a FIFO from the writing side while a test runs: a reader that
/// opened it (and blocks there until a writer comes) is let go at once, and
/// counted, so the test fails instead of hanging.
class FifoWatch {
public:
    explicit FifoWatch(std::string path) : m_path(std::move(path)), m_thread([this] { watch(); }) { }
    ~FifoWatch() { stop(); }

    /// Stops watching; the number of times a reader had the FIFO open.
    int stop()
    {
        // The flag ends the loop and the join waits for its last pass, so the count returned is
        // final. Checking joinable lets the destructor call this again after a test has already
        // stopped the watch.
        m_done = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        return m_readers;
    }

private:
    void watch()
    {
        while (!m_done) {
            // A non-blocking open for writing succeeds only while a reader
            // has the FIFO open; closing it again ends the reader's wait.
            const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                // A reader that keeps the FIFO open can be met on several passes, so the number
                // only tells none from some.
                ++m_readers;
                ::close(fd);
            }
            // The pause keeps the loop from using a whole processor, and a blocked reader still
            // waits only about a millisecond.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::string m_path;
    // Both this flag and the count are shared between the test's thread and the watching one,
    // hence atomic.
    std::atomic<bool> m_done{false};
    std::atomic<int> m_readers{0};
    // Declared last on purpose: members are constructed in this order, and the thread starts
    // reading the path and the flag as soon as it exists.
    std::thread m_thread;
};

} // namespace

TEST_F(FontTest, AFontFileThatIsNoRegularFileIsRefusedAsAMissingOneIs)
{
    char directory[] = "/tmp/nerova-fonts-XXXXXX";
    // mkdtemp writes the chosen name over the X's, which is why the template is a writable array
    // and not a pointer to a literal.
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string fifo = std::string(directory) + "/font.ttf";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = std::string(directory) + "/fonts.ttf";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    struct Case {
        const char* label;
        std::string path;
    };
    // Each of these exists, so a check for existence would let them through. Opening a FIFO for
    // reading waits for a writer, and /dev/zero never comes to an end when read.
    const Case cases[] = {{"FIFO", fifo}, {"directory", folder}, {"device", "/dev/zero"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        context()->registerFontFile(NR_T("Not A File"), toEngineText(c.path));
        RefPtr<FreeTypeFont> font = makeFont(context(), makeSettings(NR_T("Not A File"), 16));
        // Started before the query, because a blocked open would otherwise have nobody to release
        // it and the line height call would never return.
        FifoWatch watch(fifo);
        try {
            font->getLineHeight();
            // Records the failure and goes on, unlike FAIL(), which would leave the test here and
            // skip the removal of the temporary files.
            ADD_FAILURE() << "no exception";
        } catch (const InvalidOperationException& e) {
            const std::basic_string<TChar> message(e.getMessage());
            EXPECT_NE(message.find(NR_T("failed FTC_Manager_LookupFace : 1\n")), std::string::npos);
        }
        EXPECT_EQ(watch.stop(), 0) << "the font's open waited on the FIFO";
        EXPECT_TRUE(font->isModified());
    }
    EXPECT_EQ(context()->getOpenedFaceCount(), 0);
    // The entries go before the directory, since rmdir removes only an empty one.
    unlink(fifo.c_str());
    rmdir(folder.c_str());
    rmdir(directory);
}

TEST_F(FontTest, EvictedFacesAndSizesAreOpenedAgainForTheRightFont)
{
    // A cache that keeps one face, one size and almost no glyph data: every
    // query of one font evicts what the other font's queries looked up.
    RefPtr<FreeTypeContext> tight(new FreeTypeContext({.maxFaces = 1, .maxSizes = 1, .maxBytes = 1}));
    registerTestFonts(*tight);
    FreeTypeOracle sansOracle(Fixtures::DejaVuFonts::sans(), 20);
    FreeTypeOracle monoOracle(Fixtures::DejaVuFonts::sansMono(), 16);
    RefPtr<FreeTypeFont> sans = makeFont(tight.get(), makeSettings(sansName(), 20, 1));
    RefPtr<FreeTypeFont> mono = makeFont(tight.get(), makeSettings(monoName(), 16));
    // These two queries open one face each. A count above two at the end therefore shows that
    // faces were evicted and opened again, and that the comparisons in between ran on reopened
    // ones.
    sans->getLineHeight();
    mono->getLineHeight();
    for (int round = 0; round < 3; ++round) {
        // With room for one face, the line of each font begins after the other font has taken its
        // place. Both the size and the edge differ, so a face reopened with the other font's
        // settings would show in the positions.
        expectSameGlyphs(placeWithFont(*sans, U"AVo"), sansOracle.placeLine(U"AVo", {.edge = 1}));
        expectSameGlyphs(placeWithFont(*mono, U"AVo"), monoOracle.placeLine(U"AVo", {}));
        EXPECT_EQ(sans->getTextSize(u32(U"AVo"), 3).width, sansOracle.textWidth(U"AVo"));
        expectSameImage(
            *sans->getGlyphBitmap(U'o')->outlineBitmap, sansOracle.renderGlyph(U'o', {.edge = 1}, true));
    }
    EXPECT_GT(tight->getOpenedFaceCount(), 2);
}

TEST_F(FontTest, BitmapsOutliveTheContextReferenceOfTheirCaller)
{
    // The font may hold the context's last reference: its glyph copies and
    // stroker must be freed while the FreeType library still exists.
    auto* standalone = new FreeTypeContext();
    registerTestFonts(*standalone);
    RefPtr<FreeTypeFont> font = makeFont(standalone, makeSettings(sansName(), 16, 2, true));
    // Drops the reference the context was created with. The font took its own when it was made,
    // and from here on that is the only one, as the count of 1 below confirms.
    standalone->release();
    font->getLineHeight();
    GlyphBitmapSet* set = font->getGlyphBitmap(U'g');
    EXPECT_NE(set->outlineBitmap, nullptr);
    EXPECT_EQ(font->getContext()->getReferenceCount(), 1);
    // Destroys the font and with it the context, at a moment when the font still holds an outline
    // image and a stroker, both made through the library that goes away with the context.
    font.reset();
}

TEST_F(FontTest, GlyphBitmapAfterASetterUsesTheNewSettings)
{
    FreeTypeOracle oracle20(Fixtures::DejaVuFonts::sans(), 20);
    RefPtr<FreeTypeFont> font = makeFont(context(), makeSettings(sansName(), 16));
    // Brings the font up at 16 px first, so the setter below changes a font that is already in
    // use.
    font->getLineHeight();
    font->setSize(20);
    // getGlyphBitmap has to apply the pending size itself, as no other query comes in between;
    // otherwise it would return the 16 px image.
    expectSameImage(*font->getGlyphBitmap(U'A')->glyphBitmap, oracle20.renderGlyph(U'A', {}, false));
    // A fresh font that was never queried renders too.
    RefPtr<FreeTypeFont> fresh = makeFont(context(), makeSettings(sansName(), 20));
    expectSameImage(*fresh->getGlyphBitmap(U'A')->glyphBitmap, oracle20.renderGlyph(U'A', {}, false));
}

TEST_F(FontTest, ALargeFontCostsWhatItsGlyphsCost)
{
    NEROVA_SKIP_UNLESS_LIMITS_CAN_BE_TESTED();
    // 16 000 px: a full stop is a few megabytes of image, while anything of
    // the size squared would be 256 MB a block.
    constexpr int PixelSize = 16000;
    FreeTypeOracle oracle(Fixtures::DejaVuFonts::sans(), PixelSize);
    ASSERT_TRUE(oracle.ok());
    const std::vector<OracleGlyph> expected = oracle.placeLine(U".", {});
    ASSERT_EQ(expected.size(), 1u);
    const OracleImage image = oracle.renderGlyph(U'.', {}, false);
    // Only made here, not queried, so its face is opened inside the child, under the limit. The
    // oracle's results are finished beforehand and need no memory there.
    RefPtr<FreeTypeFont> font = makeFont(context(), makeSettings(sansName(), PixelSize));
    // Expectations that fail in the child would not reach the parent's test, so the child reports
    // its result as its exit status.
    enum Result { Passed = 0, OutOfMemory, Other, Wrong };
    const int status = Fixtures::runInChild([&]() -> int {
        // The limit is set relative to what the process already uses. The 192 MB on top are enough
        // for the glyph's few megabytes but not for a single block of 256 MB.
        Fixtures::setAddressSpaceLimit(Fixtures::addressSpaceInUse() + 192 * 1024 * 1024);
        int result = Passed;
        try {
            if (font->getLineHeight() != oracle.lineHeight()) {
                result = Wrong;
            }
            GlyphPlacement* placement = font->getGlyphPlacement(U'.', nullptr);
            if (placement->glyphPosition.y != expected[0].y ||
                placement->bitmapSize.height != expected[0].height) {
                result = Wrong;
            }
            // Comparing the byte count is enough to show that the whole image was produced.
            if (font->getGlyphBitmap(U'.')->glyphBitmap->getData().getSize() != image.bytes.size()) {
                result = Wrong;
            }
        } catch (const OutOfMemoryException&) {
            result = OutOfMemory;
        } catch (...) {
            result = Other;
        }
        Fixtures::setAddressSpaceLimit(0);
        return result;
    });
    // A child killed by a signal has no exit status, so this is checked before the status is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), Passed);
}

TEST_F(FontTest, MonochromeBitmapsCoverFreeTypesRows)
{
    // A mono row is the width in bits rounded up to 16-bit words: 'A' at 16
    // px is 11 pixels wide in 2 bytes a row, not 11.
    FreeTypeOracle oracle(Fixtures::DejaVuFonts::sans(), 16);
    RefPtr<FreeTypeFont> font = makeFont(context(), makeSettings(sansName(), 16, 0, false, false, false));
    font->getLineHeight();
    const OracleImage expected = oracle.renderGlyph(U'A', {.antiAlias = false}, false);
    Bitmap* bitmap = font->getGlyphBitmap(U'A')->glyphBitmap;
    EXPECT_EQ(bitmap->getFormat(), 1);
    // Makes sure the case can tell bits from bytes: with 2 bytes for 11 pixels, code that took the
    // width as the row length would ask for 11 bytes a row.
    EXPECT_LT(expected.pitch, expected.width);
    EXPECT_EQ(bitmap->getData().getSize(), static_cast<size_t>(expected.pitch) * expected.rows);
    expectSameImage(*bitmap, expected);
}

TEST(FreeTypeBitmapAttach, PixelModesAndRowOrder)
{
    // Twelve bytes are three rows at the widest pitch of the table, 4; the one-bit case uses only
    // the first six.
    uint8_t pixels[12] = {};
    struct Case {
        unsigned char mode;
        int pitch;
        int format;
        bool rowOrder;
    };
    // In FreeType a positive pitch means that rows run from the top down and a negative one that
    // they run upwards. The sign ends up in the row order flag, and the size uses the absolute
    // value: 3 rows at pitch -4 are 12 bytes.
    const Case cases[] = {
        {FT_PIXEL_MODE_MONO, 2, 1, true},
        {FT_PIXEL_MODE_GRAY, 4, 2, true},
        {FT_PIXEL_MODE_GRAY, -4, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " pitch " << c.pitch);
        FT_Bitmap image{};
        image.rows = 3;
        image.width = 4;
        image.pitch = c.pitch;
        image.buffer = pixels;
        image.pixel_mode = c.mode;
        RefPtr<Bitmap> bitmap(new Bitmap({2, 2}, 2, true));
        attachFreeTypeBitmap(*bitmap, image);
        EXPECT_EQ(bitmap->getFormat(), c.format);
        EXPECT_EQ(bitmap->getRowOrderFlag(), c.rowOrder);
        // The bitmap points at FreeType's buffer and does not copy it, so the buffer has to live
        // at least as long as the bitmap uses it.
        EXPECT_EQ(bitmap->getData().getConstData(), pixels);
        EXPECT_EQ(bitmap->getData().getSize(), 3u * std::abs(c.pitch));
    }
    for (unsigned char mode :
        {FT_PIXEL_MODE_NONE, FT_PIXEL_MODE_GRAY2, FT_PIXEL_MODE_LCD, FT_PIXEL_MODE_BGRA}) {
        FT_Bitmap image{};
        image.rows = 1;
        image.width = 1;
        image.pitch = 4;
        image.buffer = pixels;
        image.pixel_mode = mode;
        RefPtr<Bitmap> bitmap(new Bitmap({2, 2}, 2, true));
        EXPECT_THROW(attachFreeTypeBitmap(*bitmap, image), InvalidOperationException) << int(mode);
        // A refused image must leave the bitmap as it was: still 2 pixels wide and of format 2,
        // not halfway to the 1-pixel image.
        EXPECT_EQ(bitmap->getWidth(), 2);
        EXPECT_EQ(bitmap->getFormat(), 2);
    }
}

TEST_F(FontTest, TextSizeOfUtf32WideAndNarrowText)
{
    FreeTypeOracle oracle(Fixtures::DejaVuFonts::sans(), 16);
    RefPtr<FreeTypeFont> font = makeFont(context(), makeSettings(sansName(), 16));
    const int height = oracle.lineHeight();
    struct Case {
        const char* label;
        Size actual;
        std::u32string expected;
    };
    const UTF32 zeroFirst[] = {0, U'A'};
    // The calls run while this table is built. UTF-32 text is measured up to its length or a 0,
    // whichever comes first, and a length of 0 still measures one character; for wide and narrow
    // text -1 means up to the terminator. The surrogate pair makes three 16-bit units into two
    // characters, and the two bytes C3 A9 become one, which needs UTF-8 as the ANSI code page.
    const Case cases[] = {
        {"utf32 n", font->getTextSize(u32(U"AVAX"), 3), U"AVA"},
        {"utf32 stops at 0", font->getTextSize(u32(U"AV\0X"), 4), U"AV"},
        {"utf32 length 0 measures the first", font->getTextSize(u32(U"AV"), 0), U"A"},
        {"utf32 first 0", font->getTextSize(zeroFirst, 2), U""},
        {"wide n", font->getTextSize(u"AVAX", 3), U"AVA"},
        {"wide to terminator", font->getTextSize(u"Tower", -1), U"Tower"},
        {"wide surrogate pair", font->getTextSize(u"A\U0001D400", -1), U"A\U0001D400"},
        {"narrow n", font->getTextSize("AVAX", 3), U"AVA"},
        {"narrow to terminator", font->getTextSize("Tower", -1), U"Tower"},
        {"narrow UTF-8", font->getTextSize("T\xC3\xA9", -1), U"T\u00E9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Text that ends before its first character is 0 wide but still one line high. That
        // differs from wide or narrow text of length 0 below, which is (0, 0).
        EXPECT_EQ(
            wh(c.actual), std::make_pair(c.expected.empty() ? 0 : oracle.textWidth(c.expected), height));
    }
    // Length 0 of wide or narrow text is (0, 0), without touching FreeType.
    RefPtr<FreeTypeFont> unused = makeFont(context(), makeSettings(NR_T("/nonexistent/font.ttf"), 16));
    EXPECT_EQ(wh(unused->getTextSize(u"AV", 0)), std::make_pair(0, 0));
    EXPECT_EQ(wh(unused->getTextSize("AV", 0)), std::make_pair(0, 0));
    EXPECT_TRUE(unused->isModified());
    // The casts pick the overload, as a bare nullptr would fit more than one. The length is 2
    // because a length of 0 returns early.
    EXPECT_THROW(font->getTextSize(static_cast<const WideChar*>(nullptr), 2), VerifyException);
    EXPECT_THROW(font->getTextSize(static_cast<const char*>(nullptr), 2), VerifyException);
}

TEST_F(FontTest, NarrowTextFollowsTheAnsiCodePage)
{
    // A single-byte code page measures too: 0xE9 is e acute in 1252.
    FreeTypeOracle oracle(Fixtures::DejaVuFonts::sans(), 16);
    RefPtr<FreeTypeFont> font = makeFont(context(), makeSettings(sansName(), 16));
    // Kept so that the code page can be put back for the tests that follow.
    const int before = Sys::ansiCodePage();
    Sys::setAnsiCodePageForTesting(1252);
    Size size{};
    // EXPECT_NO_THROW also catches, so the code page is restored even when measuring fails. Under
    // UTF-8 the lone byte E9 would be an incomplete sequence; in 1252 the two bytes are two
    // characters.
    EXPECT_NO_THROW(size = font->getTextSize("T\xE9", 2));
    Sys::setAnsiCodePageForTesting(before);
    EXPECT_EQ(wh(size), std::make_pair(oracle.textWidth(U"T\u00E9"), oracle.lineHeight()));
}

TEST_F(FontTest, ARefreshForgetsThePlacementsOfTheOldSettings)
{
    // Each step changes one setting of the same font object; the line is
    // placed before and after, so nothing of the previous settings may
    // linger in what the font keeps between queries.
    struct Step {
        const char* label;
        int size;
        OracleStyle style;
    };
    // The size goes up and comes back, and bold and italic are switched on and off again, so
    // settings return after others have been in use. Anything kept under too narrow a key would
    // then turn up at the wrong step.
    const Step steps[] = {
        {"16", 16, {}},
        {"20", 20, {}},
        {"20 bold", 20, {.bold = true}},
        {"20 bold italic", 20, {.bold = true, .italic = true}},
        {"20 italic mono", 20, {.italic = true, .antiAlias = false}},
        {"16 mono", 16, {.antiAlias = false}},
        {"16 edge", 16, {.edge = 2}},
    };
    RefPtr<FreeTypeFont> font = makeFont(context(), makeSettings(sansName(), 16));
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        // All five setters run at each step, including those whose value stays the same; the font
        // must come out right whichever of them really changed something.
        font->setSize(step.size);
        font->setBold(step.style.bold);
        font->setItalic(step.style.italic);
        font->setAntiAlias(step.style.antiAlias);
        font->setEdgeSize(step.style.edge);
        FreeTypeOracle oracle(Fixtures::DejaVuFonts::sans(), step.size);
        // The first pass runs right after the settings changed and the second on what the first
        // one left in the font, so a stale entry shows in either.
        for (int pass = 0; pass < 2; ++pass) {
            expectSameGlyphs(placeWithFont(*font, U"AVWg"), oracle.placeLine(U"AVWg", step.style));
        }
    }
}

namespace {

/// A one-glyph bitmap font (BDF) of a 16-pixel strike: no outlines, so no
/// design units (units_per_EM is 0). The glyph 'A' is 8 x 12 pixels.
std::string writeBitmapFont()
{
    // mkstemp fills in the name and creates the file in one step. The caller gets the path and has
    // to remove the file; an empty string reports a failure.
    char path[] = "/tmp/nerova-font-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        return {};
    }
    // ENCODING 65 is the character 'A'. Ascent 13 and descent 3 add up to the 16 pixels of the
    // strike, and DWIDTH moves the pen by 9, one more than the glyph's width of 8, so a second A
    // starts at x = 9.
    const std::string bdf = "STARTFONT 2.1\n"
                            "FONT -nerova-test-medium-r-normal--16-160-72-72-c-80-iso10646-1\n"
                            "SIZE 16 72 72\n"
                            "FONTBOUNDINGBOX 8 16 0 -4\n"
                            "STARTPROPERTIES 5\n"
                            "PIXEL_SIZE 16\n"
                            "FONT_ASCENT 13\n"
                            "FONT_DESCENT 3\n"
                            "CHARSET_REGISTRY \"ISO10646\"\n"
                            "CHARSET_ENCODING \"1\"\n"
                            "ENDPROPERTIES\n"
                            "CHARS 1\n"
                            "STARTCHAR A\n"
                            "ENCODING 65\n"
                            "SWIDTH 500 0\n"
                            "DWIDTH 9 0\n"
                            "BBX 8 12 0 0\n"
                            "BITMAP\n"
                            "18\n3C\n66\nC3\nC3\nC3\nFF\nFF\nC3\nC3\nC3\nC3\n"
                            "ENDCHAR\n"
                            "ENDFONT\n";
    const bool written = write(fd, bdf.data(), bdf.size()) == static_cast<ssize_t>(bdf.size());
    close(fd);
    return written ? std::string(path) : std::string();
}

} // namespace

TEST_F(FontTest, AFaceWithoutDesignUnitsTakesItsBaselineFromTheAscender)
{
    const std::string path = writeBitmapFont();
    ASSERT_FALSE(path.empty());
    FreeTypeOracle oracle(path, 16);
    ASSERT_TRUE(oracle.ok());
    context()->registerFontFile(NR_T("Bitmap Test"), toEngineText(path));
    // Antialiasing is off because the strike holds one bit per pixel, which gives the one-bit
    // format checked further down.
    RefPtr<FreeTypeFont> font =
        makeFont(context(), makeSettings(NR_T("Bitmap Test"), 16, 0, false, false, false));
    EXPECT_EQ(font->getLineHeight(), oracle.lineHeight());
    GlyphPlacement* placement = font->getGlyphPlacement(U'A', nullptr);
    // The 13 is the FONT_ASCENT written above. Scaling a baseline from design units would divide
    // by units_per_EM, which is 0 for this face.
    EXPECT_EQ(placement->baseline, 13);
    EXPECT_EQ(placement->baseline, oracle.baseline());
    expectSameGlyphs(placeWithFont(*font, U"AA"), oracle.placeLine(U"AA", {.antiAlias = false}));
    Bitmap* bitmap = font->getGlyphBitmap(U'A')->glyphBitmap;
    EXPECT_EQ(bitmap->getFormat(), 1);
    expectSameImage(*bitmap, oracle.renderGlyph(U'A', {.antiAlias = false}, false));
    font.reset();
    unlink(path.c_str());
}

TEST_F(FontTest, ItalicOfAFaceWithoutOutlinesShowsItsBitmapsUpright)
{
    // There is no outline to slant: the bitmaps stand as a transform leaves
    // them, while bold, which must thicken an outline, is refused.
    const std::string path = Fixtures::BitmapFonts::terminus();
    ASSERT_EQ(access(path.c_str(), R_OK), 0) << path << " (Debian's fonts-terminus-otb)";
    int strike = 0;
    // A face made of bitmaps opens only at the sizes it has strikes for, so the sizes are tried in
    // turn until the oracle accepts one; the loop ends at the first that works.
    for (int size = 8; size <= 40 && strike == 0; ++size) {
        if (FreeTypeOracle(path, size).ok()) {
            strike = size;
        }
    }
    ASSERT_NE(strike, 0) << "no strike of 8 to 40 px";
    context()->registerFontFile(NR_T("Bitmap Strikes"), toEngineText(path));
    FreeTypeOracle oracle(path, strike);
    // The same bitmaps are asked for in both modes, since the load flags differ between them even
    // where there is no outline to render.
    for (bool antiAlias : {true, false}) {
        SCOPED_TRACE(antiAlias ? "antialiased" : "monochrome");
        const OracleStyle italic{.italic = true, .antiAlias = antiAlias};
        RefPtr<FreeTypeFont> font =
            makeFont(context(), makeSettings(NR_T("Bitmap Strikes"), strike, 0, false, true, antiAlias));
        EXPECT_EQ(font->getLineHeight(), oracle.lineHeight());
        expectSameGlyphs(placeWithFont(*font, U"Italic"), oracle.placeLine(U"Italic", italic));
        // The width of the text is the pen after its last glyph, so the slant adds nothing to it.
        EXPECT_EQ(
            font->getTextSize(u32(U"Italic"), 6).width, oracle.placeLine(U"Italic", italic).back().penX);
        expectSameImage(*font->getGlyphBitmap(U'I')->glyphBitmap, oracle.renderGlyph(U'I', italic, false));
    }
    RefPtr<FreeTypeFont> bold =
        makeFont(context(), makeSettings(NR_T("Bitmap Strikes"), strike, 0, true, true, true));
    // The refusal comes with the first placement and not from makeFont, which only records the
    // settings.
    EXPECT_THROW(bold->getGlyphPlacement(U'I', nullptr), InvalidOperationException);
}
