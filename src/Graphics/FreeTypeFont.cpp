#include <Nerova/Graphics/FreeTypeFont.h>

#include <Nerova/Base/Exception.h>
#include <Nerova/Base/Memory.h>
#include <Nerova/Graphics/Bitmap.h>
#include <Nerova/Graphics/FreeTypeContext.h>
#include <Nerova/Text/Encoding.h>

#include FT_OUTLINE_H

#include <cstring>

namespace Nerova {

namespace {

/// Bitmap pixel formats of FreeType's images.
constexpr int MonoPixelFormat = 1;
constexpr int GreyPixelFormat = 2;

void doneGlyph(FT_Glyph& glyph) noexcept
{
    if (glyph != nullptr) {
        FT_Done_Glyph(glyph);
        glyph = nullptr;
    }
}

/// Owns a glyph until it is handed on.
struct GlyphHolder {
    FT_Glyph glyph = nullptr;
    ~GlyphHolder() { doneGlyph(glyph); }
};

} // namespace

void attachFreeTypeBitmap(Bitmap& bitmap, const FT_Bitmap& image)
{
    int format = 0;
    if (image.pixel_mode == FT_PIXEL_MODE_MONO) {
        format = MonoPixelFormat;
    } else if (image.pixel_mode == FT_PIXEL_MODE_GRAY) {
        format = GreyPixelFormat;
    } else {
        NR_THROW(InvalidOperationException, "Invalid pixel format.");
    }
    // The bitmap covers |pitch| x rows bytes: for a mono image that is the
    // width in bits rounded up to whole 16-bit words a row, not the width.
    bitmap.attach(
        image.buffer, static_cast<int>(image.width), static_cast<int>(image.rows), image.pitch, format);
}

FreeTypeFont::FreeTypeFont(FreeTypeContext* context) : m_context(context)
{
    if (m_context != nullptr) {
        m_context->addRef();
    }
}

FreeTypeFont::~FreeTypeFont()
{
    // Everything FreeType made lives in the context's library: it goes
    // before the context reference, which may be the library's last.
    if (m_stroker != nullptr) {
        FT_Stroker_Done(m_stroker);
        m_stroker = nullptr;
    }
    m_bitmapSet = GlyphBitmapSet{};
    m_glyphBitmap.reset();
    m_outlineBitmap.reset();
    doneGlyph(m_glyphCopy);
    doneGlyph(m_outlineCopy);
    if (m_context != nullptr) {
        m_context->release();
    }
}

void FreeTypeFont::setName(const String& name)
{
    m_name = name;
    m_modified = true;
}

void FreeTypeFont::setSize(int32_t pixels)
{
    m_size = pixels;
    m_modified = true;
}

void FreeTypeFont::setEdgeSize(int32_t pixels)
{
    m_edgeSize = pixels;
    m_modified = true;
}

void FreeTypeFont::setBold(bool bold)
{
    m_bold = bold;
    m_modified = true;
}

void FreeTypeFont::setItalic(bool italic)
{
    m_italic = italic;
    m_modified = true;
}

void FreeTypeFont::setAntiAlias(bool antiAlias)
{
    m_antiAlias = antiAlias;
    m_modified = true;
}

Font* FreeTypeFont::copy() const
{
    auto* font = new (MemoryFlag::Engine) FreeTypeFont(m_context);
    font->setName(m_name);
    font->setSize(m_size);
    font->setEdgeSize(m_edgeSize);
    font->setBold(m_bold);
    font->setItalic(m_italic);
    font->setAntiAlias(m_antiAlias);
    return font;
}

void FreeTypeFont::refresh()
{
    if (!m_modified) {
        return;
    }
    if (m_context == nullptr) {
        NR_THROW(InvalidOperationException, "the font has no FreeType context\n");
    }
    // Everything is made into locals first: a refresh that fails leaves the
    // font as the last good refresh made it, and still modified.
    const FTC_FaceID faceId = m_context->getFaceId(m_name, m_italic);
    FT_Face face = nullptr;
    FT_Error error = FTC_Manager_LookupFace(m_context->getCacheManager(), faceId, &face);
    if (error != 0) {
        NR_THROW(InvalidOperationException, "failed FTC_Manager_LookupFace : %d\n", error);
    }
    const FT_Int charmapIndex = FT_Get_Charmap_Index(face->charmap);

    FTC_ScalerRec scaler{};
    scaler.face_id = faceId;
    scaler.width = 0;
    scaler.height = static_cast<FT_UInt>(static_cast<FT_Long>(m_size) * 64);
    scaler.pixel = 0;
    scaler.x_res = 72;
    scaler.y_res = 72;
    FT_Size size = nullptr;
    error = FTC_Manager_LookupSize(m_context->getCacheManager(), &scaler, &size);
    if (error != 0) {
        NR_THROW(InvalidOperationException, "failed FTC_Manager_LookupSize : %d\n", error);
    }
    const int32_t lineHeight = static_cast<int32_t>(size->metrics.height >> 6);

    FT_Stroker stroker = nullptr;
    if (m_edgeSize > 0) {
        error = FT_Stroker_New(m_context->getLibrary(), &stroker);
        if (error != 0) {
            NR_THROW(InvalidOperationException, "failed FT_Stroker_New : %d\n", error);
        }
        FT_Stroker_Set(stroker, static_cast<FT_Fixed>(m_edgeSize) * 64, FT_STROKER_LINECAP_ROUND,
            FT_STROKER_LINEJOIN_ROUND, 0);
    }

    // Rendered bitmaps are cached as they are. Bold, italic and the edge
    // work on outlines, so those fonts cache outlines and render copies. A
    // face of bitmaps only has nothing to slant: its italic shows the
    // bitmaps upright, as a transform leaves them.
    const bool slanted = m_italic && FT_IS_SCALABLE(face);
    FT_Int32 flags = (m_edgeSize > 0 || m_bold || slanted) ? FT_LOAD_NO_BITMAP : FT_LOAD_RENDER;
    if (!m_antiAlias) {
        flags |= FT_LOAD_MONOCHROME;
    }

    // The bitmaps own no pixels: each glyph query attaches them to
    // FreeType's image before handing them out. Pixels of the font's size
    // squared would be two never-read blocks of 2 x size^2 bytes, gigabytes
    // for the largest sizes FreeType takes.
    RefPtr<Bitmap> glyphBitmap;
    RefPtr<Bitmap> outlineBitmap;
    try {
        glyphBitmap.reset(new (MemoryFlag::Engine) Bitmap(Size{0, 0}, GreyPixelFormat, false));
        outlineBitmap.reset(new (MemoryFlag::Engine) Bitmap(Size{0, 0}, GreyPixelFormat, false));
    } catch (...) {
        if (stroker != nullptr) {
            FT_Stroker_Done(stroker);
        }
        throw;
    }

    m_faceId = faceId;
    m_charmapIndex = charmapIndex;
    m_scaler = scaler;
    m_lineHeight = lineHeight;
    if (m_stroker != nullptr) {
        FT_Stroker_Done(m_stroker);
    }
    m_stroker = stroker;
    m_strokeSize = stroker != nullptr ? m_edgeSize : 0;
    m_shapeBold = m_bold;
    m_shapeItalic = m_italic;
    m_imageType.face_id = faceId;
    m_imageType.width = 0;
    m_imageType.height = static_cast<FT_UInt>(m_size);
    m_imageType.flags = flags;
    // The old bitmaps go, and with them what the last bitmap set pointed to.
    m_glyphMetrics.clear();
    m_bitmapSet = GlyphBitmapSet{};
    m_glyphBitmap = std::move(glyphBitmap);
    m_outlineBitmap = std::move(outlineBitmap);
    m_modified = false;
}

FreeTypeFont::ActiveFace FreeTypeFont::lookupActiveFace()
{
    FT_Face face = nullptr;
    FT_Error error = FTC_Manager_LookupFace(m_context->getCacheManager(), m_faceId, &face);
    if (error != 0) {
        NR_THROW(InvalidOperationException, "failed FTC_Manager_LookupFace : %d\n", error);
    }
    FT_Size size = nullptr;
    error = FTC_Manager_LookupSize(m_context->getCacheManager(), &m_scaler, &size);
    if (error != 0) {
        NR_THROW(InvalidOperationException, "failed FTC_Manager_LookupSize : %d\n", error);
    }
    return ActiveFace{size->face, size};
}

FT_UInt FreeTypeFont::lookupGlyphIndex(UTF32 ch)
{
    return FTC_CMapCache_Lookup(m_context->getCharmapCache(), m_faceId, m_charmapIndex, ch);
}

FT_Glyph FreeTypeFont::lookupGlyphImage(FT_UInt glyphIndex)
{
    FT_Glyph image = nullptr;
    const FT_Error error =
        FTC_ImageCache_Lookup(m_context->getImageCache(), &m_imageType, glyphIndex, &image, nullptr);
    if (error != 0) {
        NR_THROW(InvalidOperationException, "failed FTC_ImageCache_Lookup : %d\n", error);
    }
    return image;
}

void FreeTypeFont::shapeOutline(FT_Outline& outline) const
{
    // Slant first, then thicken, as FreeType itself does for a transformed
    // face: the strokes grow evenly around the slanted outline.
    if (m_shapeItalic) {
        FT_Matrix shear{0x10000, ItalicShear, 0, 0x10000};
        FT_Outline_Transform(&outline, &shear);
    }
    if (m_shapeBold) {
        const FT_Error error = FT_Outline_Embolden(&outline, BoldStrength);
        if (error != 0) {
            NR_THROW(InvalidOperationException, "failed FT_Outline_Embolden : %d\n", error);
        }
    }
}

FT_Render_Mode FreeTypeFont::getRenderMode() const noexcept
{
    return (m_imageType.flags & FT_LOAD_MONOCHROME) != 0 ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL;
}

int32_t FreeTypeFont::getLineHeight()
{
    refresh();
    return m_lineHeight;
}

const FreeTypeFont::GlyphMetrics& FreeTypeFont::lookupGlyphMetrics(
    FT_Face face, FT_UInt glyphIndex, FT_Glyph image)
{
    auto found = m_glyphMetrics.find(glyphIndex);
    if (found != m_glyphMetrics.end()) {
        return found->second;
    }
    FT_Error error = FT_Load_Glyph(face, glyphIndex, m_imageType.flags);
    if (error != 0) {
        NR_THROW(InvalidOperationException, "failed FTC_ImageCache_Lookup : %d\n", error);
    }
    FT_GlyphSlot slot = face->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        // Outline fonts (bold, italic, an edge) render copies of the
        // outline: the slot is shaped and rendered the same way, so that
        // the placement describes the image getGlyphBitmap makes.
        shapeOutline(slot->outline);
        error = FT_Render_Glyph(slot, getRenderMode());
        if (error != 0) {
            NR_THROW(InvalidOperationException, "failed FT_Render_Glyph : %d\n", error);
        }
    }
    // Where the rendered image starts, not where the outline's metrics say:
    // rendering rounds to whole pixels its own way (a monochrome image may
    // start a row lower, a bold one grows beyond its outline).
    GlyphMetrics glyph;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.size = Size{static_cast<int32_t>(slot->bitmap.width), static_cast<int32_t>(slot->bitmap.rows)};
    glyph.advance = static_cast<int32_t>(slot->advance.x >> 6);
    if (m_stroker != nullptr) {
        // The stroke rounds outward: its image need not start an edge's
        // width before the glyph's. It is rendered as getGlyphBitmap
        // renders it and placed where it starts.
        GlyphHolder outline;
        outline.glyph = reinterpret_cast<FT_Glyph>(renderCopy(image, true));
        const FT_BitmapGlyph rendered = reinterpret_cast<FT_BitmapGlyph>(outline.glyph);
        glyph.outlineLeft = rendered->left;
        glyph.outlineTop = rendered->top;
    }
    return m_glyphMetrics.emplace(glyphIndex, glyph).first->second;
}

GlyphPlacement* FreeTypeFont::getGlyphPlacement(UTF32 ch, GlyphPlacement* previous)
{
    GlyphPlacement* record = previous;
    if (record == nullptr) {
        refresh();
        m_placement = GlyphPlacement{};
        record = &m_placement;
    }
    const FT_UInt glyphIndex = lookupGlyphIndex(ch);
    const FT_Glyph image = lookupGlyphImage(glyphIndex);
    // After the image lookup, which may have activated the image cache's
    // own size of the face: kerning and loading use the active size.
    const ActiveFace active = lookupActiveFace();
    if (previous != nullptr && FT_HAS_KERNING(active.face) && record->previousGlyphIndex != 0 &&
        glyphIndex != 0) {
        FT_Vector kerning{0, 0};
        FT_Get_Kerning(active.face, record->previousGlyphIndex, glyphIndex, FT_KERNING_DEFAULT, &kerning);
        record->penX += static_cast<int32_t>(kerning.x >> 6);
    }
    if (m_shapeBold && image->format != FT_GLYPH_FORMAT_OUTLINE) {
        NR_THROW(InvalidOperationException, "glyph->format != FT_GLYPH_FORMAT_OUTLINE");
    }
    const GlyphMetrics& glyph = lookupGlyphMetrics(active.face, glyphIndex, image);

    const FT_Size_Metrics& metrics = active.size->metrics;
    const FT_Face face = active.face;
    if (face->units_per_EM != 0) {
        record->baseline = static_cast<int32_t>(
            static_cast<int64_t>(metrics.y_ppem) * (face->height + face->descender) / face->units_per_EM);
    } else {
        // Faces without outlines have no design units: their ascender in
        // pixels is the baseline.
        record->baseline = static_cast<int32_t>(metrics.ascender >> 6);
    }
    record->glyphPosition = Point{glyph.left + record->penX, record->baseline - glyph.top};
    record->bitmapSize = glyph.size;
    record->previousGlyphIndex = glyphIndex;
    if (m_stroker != nullptr) {
        record->outlinePosition =
            Point{glyph.outlineLeft + record->penX, record->baseline - glyph.outlineTop};
        record->outerPosition = record->outlinePosition;
    } else {
        record->outlinePosition = Point{0, 0};
        record->outerPosition = record->glyphPosition;
    }
    record->penX += glyph.advance;
    return record;
}

FT_BitmapGlyph FreeTypeFont::renderCopy(FT_Glyph image, bool stroke)
{
    GlyphHolder copy;
    FT_Error error = FT_Glyph_Copy(image, &copy.glyph);
    if (error != 0) {
        copy.glyph = nullptr;
        NR_THROW(InvalidOperationException, "failed FT_Glyph_Copy : %d\n", error);
    }
    if (copy.glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        shapeOutline(reinterpret_cast<FT_OutlineGlyph>(copy.glyph)->outline);
    }
    if (stroke) {
        error = FT_Glyph_StrokeBorder(&copy.glyph, m_stroker, 0, 1);
        if (error != 0) {
            NR_THROW(InvalidOperationException, "failed FT_Glyph_StrokeBorder : %d\n", error);
        }
    }
    error = FT_Glyph_To_Bitmap(&copy.glyph, getRenderMode(), nullptr, 1);
    if (error != 0) {
        NR_THROW(InvalidOperationException, "failed FT_Glyph_To_Bitmap : %d\n", error);
    }
    const FT_Glyph rendered = copy.glyph;
    copy.glyph = nullptr;
    return reinterpret_cast<FT_BitmapGlyph>(rendered);
}

void FreeTypeFont::renderCopyInto(FT_Glyph image, bool stroke, FT_Glyph& held, Bitmap& bitmap)
{
    GlyphHolder copy;
    copy.glyph = reinterpret_cast<FT_Glyph>(renderCopy(image, stroke));
    attachFreeTypeBitmap(bitmap, reinterpret_cast<FT_BitmapGlyph>(copy.glyph)->bitmap);
    doneGlyph(held);
    held = copy.glyph;
    copy.glyph = nullptr;
}

GlyphBitmapSet* FreeTypeFont::getGlyphBitmap(UTF32 ch)
{
    // A font whose settings changed since its last query would otherwise
    // render with the old face and load flags.
    refresh();
    const FT_UInt glyphIndex = lookupGlyphIndex(ch);
    const FT_Glyph image = lookupGlyphImage(glyphIndex);
    if (m_shapeBold && image->format != FT_GLYPH_FORMAT_OUTLINE) {
        NR_THROW(InvalidOperationException, "glyph->format != FT_GLYPH_FORMAT_OUTLINE");
    }
    // The cached image belongs to the cache, which may drop it at any later
    // lookup: the bitmaps are attached to copies the font owns.
    renderCopyInto(image, false, m_glyphCopy, *m_glyphBitmap);
    m_bitmapSet.glyphBitmap = m_glyphBitmap.get();
    if (m_stroker == nullptr) {
        m_bitmapSet.outlineBitmap = nullptr;
        m_bitmapSet.outlineOffset = 0;
    } else {
        renderCopyInto(image, true, m_outlineCopy, *m_outlineBitmap);
        m_bitmapSet.outlineBitmap = m_outlineBitmap.get();
        m_bitmapSet.outlineOffset = m_strokeSize;
    }
    return &m_bitmapSet;
}

Size FreeTypeFont::getTextSize(const UTF32* text, int length)
{
    refresh();
    int32_t width = 0;
    FT_UInt previousIndex = 0;
    int i = 0;
    if (text[0] != 0) {
        do {
            const FT_UInt glyphIndex = lookupGlyphIndex(text[i]);
            if (previousIndex != 0 && glyphIndex != 0) {
                const ActiveFace active = lookupActiveFace();
                if (FT_HAS_KERNING(active.face)) {
                    FT_Vector kerning{0, 0};
                    FT_Get_Kerning(active.face, previousIndex, glyphIndex, FT_KERNING_DEFAULT, &kerning);
                    width += static_cast<int32_t>(kerning.x >> 6);
                }
            }
            const FT_Glyph image = lookupGlyphImage(glyphIndex);
            width += static_cast<int32_t>(image->advance.x >> 16);
            previousIndex = glyphIndex;
            ++i;
        } while (i < length && text[i] != 0);
    }
    return Size{width, m_lineHeight};
}

Size FreeTypeFont::getTextSize(const WideChar* text, int length)
{
    Verify(text != nullptr, __FILE__, __LINE__);
    if (length == 0) {
        return Size{0, 0};
    }
    if (length < 0) {
        length = 0;
        while (text[length] != 0) {
            ++length;
        }
    }
    const Encoding* source = Encoding::getUTF16Encoding();
    const Encoding* target = Encoding::getUTF32Encoding();
    const size_t byteCount = static_cast<size_t>(length) * sizeof(WideChar);
    m_textBuffer.resize(Encoding::getConversionRequiredByteCount(source, target, byteCount));
    EncodingConversionResult result;
    Encoding::convert(
        text, byteCount, source, m_textBuffer.getData(), m_textBuffer.getSize(), target, &result);
    m_textBuffer.resize(static_cast<size_t>(result.BytesUsed));
    return measureConverted();
}

Size FreeTypeFont::getTextSize(const char* text, int length)
{
    Verify(text != nullptr, __FILE__, __LINE__);
    if (length == 0) {
        return Size{0, 0};
    }
    if (length < 0) {
        length = static_cast<int>(std::strlen(text));
    }
    // Through a converter rather than the chunked conversion, which refuses
    // the decoders of single-byte code pages. Setting the source each time
    // follows a change of the ANSI code page and starts with fresh coders.
    m_narrowConverter.setSourceEncoding(Encoding::getSystemMultiByteEncoding());
    m_narrowConverter.setDestinationEncoding(Encoding::getUTF32Encoding());
    m_textBuffer = m_narrowConverter.convert(text, static_cast<size_t>(length));
    return measureConverted();
}

Size FreeTypeFont::measureConverted()
{
    // Text that converts to nothing measures as text starting with a 0.
    const UTF32 none = 0;
    const size_t count = m_textBuffer.getSize() / sizeof(UTF32);
    if (count == 0) {
        return getTextSize(&none, 0);
    }
    return getTextSize(reinterpret_cast<const UTF32*>(m_textBuffer.getConstData()), static_cast<int>(count));
}

} // namespace Nerova
