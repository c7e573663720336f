// A font over FreeType's cache subsystem: faces, sizes, charmap lookups and
// glyph images come from the context's caches; kerning, the italic slant,
// emboldening and the stroked outline are made with FreeType calls.
//
// The settings are applied lazily: a setter marks the font modified, and the
// next line-height, first-glyph or text-size query refreshes it. A glyph's
// placement metrics are loaded once per refresh. The face
// and its size are looked up again on every query, because a lookup made
// for another font (or an eviction) may flush them or make another size of
// the same face the active one.
#pragma once

#include <Nerova/Base/ByteBuffer.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/Graphics/Font.h>
#include <Nerova/Text/EncodingConverter.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <unordered_map>

namespace Nerova {

class Bitmap;

/// Points `bitmap` at FreeType's image without copying it: width, rows and
/// |pitch| bytes a row (a negative pitch, rows stored bottom-up, clears the
/// bitmap's row-order flag). Mono images give pixel format 1, grey images
/// pixel format 2; any other mode raises InvalidOperationException and
/// leaves the bitmap as it was.
void attachFreeTypeBitmap(Bitmap& bitmap, const FT_Bitmap& image);

class FreeTypeFont : public Font {
public:
    /// The shear of the italic slant in 16.16 fixed point: x += 0.34375 y.
    static constexpr FT_Fixed ItalicShear = 0x5800;
    /// How far bold thickens an outline, in 26.6 pixels.
    static constexpr FT_Pos BoldStrength = 50;

    /// Holds a reference to the context. Name empty, size 16, no edge, all
    /// flags off, not modified: a font is usable once its settings are set,
    /// as createFont and copy do.
    explicit FreeTypeFont(FreeTypeContext* context);
    /// Releases the stroker, the bitmaps and the glyph copies while the
    /// context (and with it the FreeType library) still exists, then the
    /// context.
    ~FreeTypeFont() override;

    void setName(const String& name) override;
    const String& getName() const override { return m_name; }
    void setSize(int32_t pixels) override;
    int32_t getSize() const override { return m_size; }
    void setEdgeSize(int32_t pixels) override;
    int32_t getEdgeSize() const override { return m_edgeSize; }
    void setBold(bool bold) override;
    bool isBold() const override { return m_bold; }
    void setItalic(bool italic) override;
    bool isItalic() const override { return m_italic; }
    void setAntiAlias(bool antiAlias) override;
    bool isAntiAlias() const override { return m_antiAlias; }

    Font* copy() const override;
    int32_t getLineHeight() override;
    GlyphPlacement* getGlyphPlacement(UTF32 ch, GlyphPlacement* previous) override;
    GlyphBitmapSet* getGlyphBitmap(UTF32 ch) override;
    FreeTypeContext* getContext() const override { return m_context; }

    /// Width (advances and kerning) and line height of UTF-32 text: up to
    /// `length` characters or the first 0; the first character is measured
    /// whatever the length.
    virtual Size getTextSize(const UTF32* text, int length);
    /// UTF-16 text of `length` units (negative: up to the terminator);
    /// (0, 0) for a length of 0.
    virtual Size getTextSize(const WideChar* text, int length);
    /// Text in the process's ANSI code page, `length` bytes (negative: up to
    /// the terminator); (0, 0) for a length of 0.
    virtual Size getTextSize(const char* text, int length);

    /// Settings changed since the last refresh.
    bool isModified() const noexcept { return m_modified; }
    /// The key of the glyph images as of the last refresh: face ID, pixel
    /// height and load flags.
    const FTC_ImageTypeRec& getImageType() const noexcept { return m_imageType; }
    FTC_FaceID getFaceId() const noexcept { return m_faceId; }
    /// Null without an edge.
    FT_Stroker getStroker() const noexcept { return m_stroker; }

private:
    struct ActiveFace {
        FT_Face face;
        FT_Size size;
    };

    /// What a placement takes from a loaded glyph, in whole pixels: where
    /// its rendered images start relative to the pen and the baseline (y
    /// upwards), as each rendered bitmap says.
    struct GlyphMetrics {
        int32_t left = 0;
        int32_t top = 0;
        Size size;
        int32_t advance = 0;
        /// The stroked outline image's; 0 without an edge.
        int32_t outlineLeft = 0;
        int32_t outlineTop = 0;
    };

    void refresh();
    /// The face and this font's size, the size made active on the face.
    ActiveFace lookupActiveFace();
    FT_UInt lookupGlyphIndex(UTF32 ch);
    FT_Glyph lookupGlyphImage(FT_UInt glyphIndex);
    /// The glyph's placement metrics at the refreshed settings: loaded (and
    /// shaped and rendered) once, then kept until the next refresh, so that
    /// laying out text again does not load its glyphs again. `image` is the
    /// cached image of the glyph, whose stroked copy gives the outline's.
    const GlyphMetrics& lookupGlyphMetrics(FT_Face face, FT_UInt glyphIndex, FT_Glyph image);
    /// Bold and italic, applied to an outline the font owns (never to a
    /// cached image).
    void shapeOutline(FT_Outline& outline) const;
    FT_Render_Mode getRenderMode() const noexcept;
    /// Copies the cached image, shapes it, strokes it when asked, and
    /// renders it: a bitmap glyph the caller owns.
    FT_BitmapGlyph renderCopy(FT_Glyph image, bool stroke);
    /// The rendered copy, with `bitmap` attached to it; it replaces `held`.
    /// On an error `held` and `bitmap` stay as they were.
    void renderCopyInto(FT_Glyph image, bool stroke, FT_Glyph& held, Bitmap& bitmap);
    Size measureConverted();

    FreeTypeContext* m_context;
    String m_name;
    int32_t m_size = 16;
    int32_t m_edgeSize = 0;
    bool m_bold = false;
    bool m_italic = false;
    bool m_antiAlias = false;
    bool m_modified = false;

    // What the last refresh made of the settings.
    FTC_FaceID m_faceId = nullptr;
    FT_Int m_charmapIndex = 0;
    FTC_ScalerRec m_scaler{};
    FT_Stroker m_stroker = nullptr;
    int32_t m_strokeSize = 0;
    bool m_shapeBold = false;
    bool m_shapeItalic = false;
    FTC_ImageTypeRec m_imageType{};
    int32_t m_lineHeight = 0;
    std::unordered_map<FT_UInt, GlyphMetrics> m_glyphMetrics;

    ByteBuffer m_textBuffer;
    EncodingConverter m_narrowConverter;
    GlyphPlacement m_placement;
    GlyphBitmapSet m_bitmapSet;
    FT_Glyph m_glyphCopy = nullptr;
    FT_Glyph m_outlineCopy = nullptr;
    RefPtr<Bitmap> m_glyphBitmap;
    RefPtr<Bitmap> m_outlineBitmap;
};

} // namespace Nerova
