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
    /// The edge size: how far the outline image reaches beyond the glyph
    /// image on each side; 0 without an edge.
    int32_t outlineOffset = 0;
};

} // namespace Nerova
