// One laid-out character: where its glyph image, its outline image and the
// outermost of the two go, and the glyph image's size, in whole pixels.
#pragma once

#include <Nerova/Graphics/Point.h>
#include <Nerova/Graphics/Size.h>
#include <Nerova/Text/UnicodeUtils.h>

namespace Nerova {

struct TextLayoutGlyph {
    UTF32 character = 0;
    Point glyphPosition;
    Point outlinePosition;
    Point outerPosition;
    Size bitmapSize;
};

} // namespace Nerova
