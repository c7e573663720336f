// Where one glyph goes on a line, in whole pixels, y growing downwards from
// the line's top. The font fills one record for the first glyph of a line
// and updates it in place for each following glyph.
#pragma once

#include <Nerova/Graphics/Point.h>
#include <Nerova/Graphics/Size.h>

#include <cstdint>

namespace Nerova {

struct GlyphPlacement {
    /// Top-left of the glyph image.
    Point glyphPosition;
    /// Top-left of the outline image; (0, 0) when the font has no edge.
    Point outlinePosition;
    /// Top-left of the outermost image: the outline's with an edge, else
    /// the glyph's.
    Point outerPosition;
    /// Size of the glyph image.
    Size bitmapSize;
    /// Where the next glyph of the line starts.
    int32_t penX = 0;
    /// Distance from the line's top to the baseline.
    int32_t baseline = 0;
    /// This glyph's index in the face, for the kerning of the next glyph.
    uint32_t previousGlyphIndex = 0;
};

} // namespace Nerova
