// A font: a name, a pixel size, an edge (outline) size, bold, italic and
// antialias settings, and the queries that lay out and render its glyphs.
// Setters only record the settings; the next query applies them.
#pragma once

#include <Nerova/Base/RefObject.h>
#include <Nerova/Base/String.h>
#include <Nerova/Graphics/GlyphBitmapSet.h>
#include <Nerova/Graphics/GlyphPlacement.h>
#include <Nerova/Graphics/Size.h>
#include <Nerova/Text/UnicodeUtils.h>

#include <cstdint>

namespace Nerova {

class FreeTypeContext;

class Font : public RefObject {
public:
    virtual void setName(const String& name) = 0;
    virtual const String& getName() const = 0;
    virtual void setSize(int32_t pixels) = 0;
    virtual int32_t getSize() const = 0;
    /// 0: no outline.
    virtual void setEdgeSize(int32_t pixels) = 0;
    virtual int32_t getEdgeSize() const = 0;
    virtual void setBold(bool bold) = 0;
    virtual bool isBold() const = 0;
    virtual void setItalic(bool italic) = 0;
    virtual bool isItalic() const = 0;
    virtual void setAntiAlias(bool antiAlias) = 0;
    virtual bool isAntiAlias() const = 0;

    /// A new font with the same settings, with a count of 1 for the caller.
    virtual Font* copy() const = 0;
    virtual int32_t getLineHeight() = 0;
    /// The largest glyph cell: a square of the line height.
    virtual Size getGlyphMaxSize();
    /// With `previous` null: the first glyph of a line, in the font's own
    /// record. Otherwise `previous` (a record this font returned for the
    /// preceding character of the same line) is updated in place for `ch`.
    virtual GlyphPlacement* getGlyphPlacement(UTF32 ch, GlyphPlacement* previous) = 0;
    virtual GlyphBitmapSet* getGlyphBitmap(UTF32 ch) = 0;
    virtual FreeTypeContext* getContext() const = 0;
};

} // namespace Nerova
