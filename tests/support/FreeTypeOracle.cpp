/*
 * Computes expected glyph positions, line widths and bitmaps straight from FreeType, and finds
 * font files by fixed path, through fontconfig, or by family name inside a collection. The
 * constructor opens and sizes one face, and the other methods need that face, so ok() has to be
 * true before they are called. placeLine() loads glyph after glyph into the face's single slot,
 * and textWidth() reads its final pen. Every load replaces the slot's contents, so values are
 * copied out before the next one.
 */
#include "FreeTypeOracle.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <cstring>

namespace Nerova::Fixtures {

namespace DejaVuFonts {
std::string directory() { return "/usr/share/fonts/truetype/dejavu"; }
std::string sans() { return directory() + "/DejaVuSans.ttf"; }
std::string sansMono() { return directory() + "/DejaVuSansMono.ttf"; }
} // namespace DejaVuFonts

namespace LiberationFonts {
std::string directory() { return "/usr/share/fonts/truetype/liberation2"; }
std::string sans() { return directory() + "/LiberationSans-Regular.ttf"; }
std::string monoBold() { return directory() + "/LiberationMono-Bold.ttf"; }
} // namespace LiberationFonts

namespace BitmapFonts {
std::string terminus() { return "/usr/share/fonts/opentype/terminus/terminus-normal.otb"; }
} // namespace BitmapFonts

namespace CollectionFonts {
std::string microHei() { return "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"; }
} // namespace CollectionFonts

PeerFontFile fontconfigMatch(const std::string& name)
{
    PeerFontFile file;
    std::string escaped;
    for (char c : name) {
        // In a fontconfig pattern '-' introduces the size, ':' a property and ',' another family,
        // so each is escaped to stay part of the name.
        if (c == '\\' || c == '-' || c == ':' || c == ',') {
            escaped += '\\';
        }
        escaped += c;
    }
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(escaped.c_str()));
    if (pattern == nullptr) {
        return file;
    }
    // The match expects a pattern already completed by the configuration's rules and the defaults,
    // in this order.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* font = FcFontMatch(nullptr, pattern, &result);
    FcChar8* text = nullptr;
    if (font != nullptr && FcPatternGetString(font, FC_FILE, 0, &text) == FcResultMatch) {
        // The string belongs to the pattern, so it is copied before FcPatternDestroy.
        file.path = reinterpret_cast<const char*>(text);
        // A pattern without an index leaves this 0, the first face; -1 remains only when no file
        // was found.
        file.faceIndex = 0;
        FcPatternGetInteger(font, FC_INDEX, 0, &file.faceIndex);
        if (FcPatternGetString(font, FC_FAMILY, 0, &text) == FcResultMatch) {
            file.family = reinterpret_cast<const char*>(text);
        }
    }
    if (font != nullptr) {
        FcPatternDestroy(font);
    }
    FcPatternDestroy(pattern);
    return file;
}

int faceIndexOfFamily(const std::string& path, const std::string& family)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        return -1;
    }
    int found = -1;
    // The real count is known only once a face is open, so 1 lets index 0 be tried. For a two-face
    // collection it then becomes 2 and index 1 follows.
    FT_Long count = 1;
    for (FT_Long index = 0; index < count && found < 0; ++index) {
        FT_Face face = nullptr;
        if (FT_New_Face(library, path.c_str(), index, &face) != 0) {
            break;
        }
        count = face->num_faces;
        if (face->family_name != nullptr && family == face->family_name) {
            found = static_cast<int>(index);
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return found;
}

namespace {

FT_Face asFace(void* face) { return static_cast<FT_Face>(face); }

OracleImage copyImage(const FT_Bitmap& bitmap, int left, int top)
{
    OracleImage image;
    image.left = left;
    image.top = top;
    image.width = static_cast<int>(bitmap.width);
    image.rows = static_cast<int>(bitmap.rows);
    // The sign of FreeType's pitch only tells the row direction; the size of a row is its absolute
    // value, so 5 rows at pitch 8 copy 40 bytes.
    image.pitch = std::abs(bitmap.pitch);
    image.pixelMode = bitmap.pixel_mode;
    if (bitmap.buffer != nullptr) {
        image.bytes.assign(bitmap.buffer, bitmap.buffer + static_cast<size_t>(image.pitch) * image.rows);
    }
    return image;
}

} // namespace

FreeTypeOracle::FreeTypeOracle(const std::string& path, int pixelSize, int faceIndex)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        return;
    }
    // Stored before the face is opened, so the destructor releases the library even when a later
    // step fails. m_face is set last, once sizing has worked too.
    m_library = library;
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), faceIndex, &face) != 0) {
        return;
    }
    // Sizes are in 1/64 point, and at 72 dpi a point is a pixel: 16 becomes 1024, which is 16
    // pixels per em.
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(pixelSize) * 64, 72, 72) != 0) {
        FT_Done_Face(face);
        return;
    }
    m_face = face;
}

FreeTypeOracle::~FreeTypeOracle()
{
    // The face goes first, because FT_Done_FreeType also destroys the library's remaining faces.
    if (m_face != nullptr) {
        FT_Done_Face(asFace(m_face));
    }
    if (m_library != nullptr) {
        FT_Done_FreeType(static_cast<FT_Library>(m_library));
    }
}

bool FreeTypeOracle::hasKerning() const { return FT_HAS_KERNING(asFace(m_face)); }

std::string FreeTypeOracle::familyName() const
{
    const char* name = asFace(m_face)->family_name;
    return name != nullptr ? name : "";
}

int FreeTypeOracle::lineHeight() const { return static_cast<int>(asFace(m_face)->size->metrics.height >> 6); }

int FreeTypeOracle::baseline() const
{
    FT_Face face = asFace(m_face);
    if (face->units_per_EM == 0) {
        return static_cast<int>(face->size->metrics.ascender >> 6);
    }
    // The descender is negative below the baseline, so adding it shortens the height. With 16
    // ppem, height 2400, descender -480 and 2048 units per em, this is 16 * 1920 / 2048 = 15.
    return static_cast<int>(static_cast<long>(face->size->metrics.y_ppem) * (face->height + face->descender) /
        face->units_per_EM);
}

unsigned FreeTypeOracle::glyphIndex(char32_t ch) const { return FT_Get_Char_Index(asFace(m_face), ch); }

int FreeTypeOracle::kerning(unsigned left, unsigned right) const
{
    FT_Face face = asFace(m_face);
    // Index 0 is the missing glyph, which takes no part in kerning.
    if (!FT_HAS_KERNING(face) || left == 0 || right == 0) {
        return 0;
    }
    FT_Vector delta{0, 0};
    FT_Get_Kerning(face, left, right, FT_KERNING_DEFAULT, &delta);
    return static_cast<int>(delta.x >> 6);
}

bool FreeTypeOracle::load(unsigned index, const OracleStyle& style)
{
    FT_Face face = asFace(m_face);
    // In 16.16 fixed point 0x10000 is 1 and 0x5800 is 0.34375, so a point 64 units above the
    // baseline moves 22 to the right.
    FT_Matrix shear{0x10000, 0x5800, 0, 0x10000};
    FT_Vector origin{0, 0};
    FT_Set_Transform(face, style.italic ? &shear : nullptr, style.italic ? &origin : nullptr);
    // Emboldening needs an unrendered outline, so these styles skip bitmap strikes and render in a
    // separate step below.
    const bool outline = style.bold || style.edge > 0;
    FT_Int32 flags = outline ? FT_LOAD_NO_BITMAP : FT_LOAD_RENDER;
    if (!style.antiAlias) {
        flags |= FT_LOAD_MONOCHROME;
    }
    bool loaded = FT_Load_Glyph(face, index, flags) == 0;
    // The transform stays on the face until replaced, so it is cleared before the failure return;
    // otherwise the next load would be slanted too.
    FT_Set_Transform(face, nullptr, nullptr);
    if (!loaded) {
        return false;
    }
    if (outline) {
        // The strength is in 1/64 pixel, so 50 is about 0.78 pixel. Only the outline changes: the
        // slot's advance stays that of the regular glyph.
        if (style.bold && FT_Outline_Embolden(&face->glyph->outline, 50) != 0) {
            return false;
        }
        return FT_Render_Glyph(face->glyph, style.antiAlias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) ==
            0;
    }
    return true;
}

std::vector<OracleGlyph> FreeTypeOracle::placeLine(std::u32string_view text, const OracleStyle& style)
{
    FT_Face face = asFace(m_face);
    std::vector<OracleGlyph> glyphs;
    int pen = 0;
    unsigned previous = 0;
    for (char32_t ch : text) {
        OracleGlyph glyph;
        glyph.index = glyphIndex(ch);
        if (!glyphs.empty()) {
            pen += kerning(previous, glyph.index);
        }
        if (!load(glyph.index, style)) {
            // One glyph that fails to load empties the whole line, which textWidth() then reports
            // as 0, just like empty text.
            return {};
        }
        FT_GlyphSlot slot = face->glyph;
        glyph.x = pen + slot->bitmap_left;
        glyph.y = baseline() - slot->bitmap_top;
        glyph.metricsTop = static_cast<int>(slot->metrics.horiBearingY >> 6);
        glyph.width = static_cast<int>(slot->bitmap.width);
        glyph.height = static_cast<int>(slot->bitmap.rows);
        // Read before renderGlyph(), which loads the glyph again into the same slot.
        const int advance = static_cast<int>(slot->advance.x >> 6);
        if (style.edge > 0) {
            const OracleImage outline = renderGlyph(ch, style, true);
            glyph.outlineX = pen + outline.left;
            glyph.outlineY = baseline() - outline.top;
        }
        pen += advance;
        // With advances of 11 and a kerning of -1, "AV" records 11, then 11 - 1 + 11 = 21.
        glyph.penX = pen;
        previous = glyph.index;
        glyphs.push_back(glyph);
    }
    return glyphs;
}

int FreeTypeOracle::textWidth(std::u32string_view text)
{
    const auto glyphs = placeLine(text, OracleStyle{});
    return glyphs.empty() ? 0 : glyphs.back().penX;
}

OracleImage FreeTypeOracle::renderGlyph(char32_t ch, const OracleStyle& style, bool outline)
{
    FT_Face face = asFace(m_face);
    const unsigned index = glyphIndex(ch);
    if (!outline) {
        if (!load(index, style)) {
            return {};
        }
        return copyImage(face->glyph->bitmap, face->glyph->bitmap_left, face->glyph->bitmap_top);
    }
    // The stroked border of the (emboldened, slanted) outline.
    FT_Matrix shear{0x10000, 0x5800, 0, 0x10000};
    FT_Vector origin{0, 0};
    FT_Set_Transform(face, style.italic ? &shear : nullptr, style.italic ? &origin : nullptr);
    FT_Int32 flags = FT_LOAD_NO_BITMAP | (style.antiAlias ? 0 : FT_LOAD_MONOCHROME);
    const bool loaded = FT_Load_Glyph(face, index, flags) == 0;
    FT_Set_Transform(face, nullptr, nullptr);
    if (!loaded) {
        return {};
    }
    if (style.bold && FT_Outline_Embolden(&face->glyph->outline, 50) != 0) {
        return {};
    }
    FT_Glyph glyph = nullptr;
    // Takes a separate copy out of the slot, which has to be freed with FT_Done_Glyph.
    if (FT_Get_Glyph(face->glyph, &glyph) != 0) {
        return {};
    }
    FT_Stroker stroker = nullptr;
    OracleImage image;
    if (FT_Stroker_New(static_cast<FT_Library>(m_library), &stroker) == 0) {
        // The radius is in 1/64 pixel: an edge of 2 gives 128, a border reaching two pixels out.
        FT_Stroker_Set(stroker, static_cast<FT_Fixed>(style.edge) * 64, FT_STROKER_LINECAP_ROUND,
            FT_STROKER_LINEJOIN_ROUND, 0);
        // The 0 selects the outside border. The final 1 in both calls frees the old glyph when it
        // is replaced, and on failure the pointer still holds a valid one, so the single
        // FT_Done_Glyph below serves every outcome.
        if (FT_Glyph_StrokeBorder(&glyph, stroker, 0, 1) == 0 &&
            FT_Glyph_To_Bitmap(
                &glyph, style.antiAlias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO, nullptr, 1) == 0) {
            const FT_BitmapGlyph rendered = reinterpret_cast<FT_BitmapGlyph>(glyph);
            image = copyImage(rendered->bitmap, rendered->left, rendered->top);
        }
        FT_Stroker_Done(stroker);
    }
    FT_Done_Glyph(glyph);
    return image;
}

} // namespace Nerova::Fixtures
