// The images of one glyph as a font renders them: the glyph, and its outline
// when the font has an edge. The bitmaps belong to the font and stay valid
// until its next glyph-bitmap query or refresh.
#pragma once

#include <cstdint>

namespace Nerova {

class Bitmap;

struct GlyphBitmapSet {
    Bitmap* glyphBitmap = nullptr;
    /// Null without an edge.
    Bitmap* outlineBitmap = nullptr;
    /// The edge size, the stroke's radius; 0 without an edge. The stroke
    /// rounds outward, so the outline image may reach a pixel further: where
    /// each image goes is the glyph placement's.
    int32_t outlineOffset = 0;
};

} // namespace Nerova
