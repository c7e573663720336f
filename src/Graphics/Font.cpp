/*
 * Bounds a glyph by a square whose sides equal the line height.
 */
#include <Nerova/Graphics/Font.h>

namespace Nerova {

Size Font::getGlyphMaxSize()
{
    const int32_t width = getLineHeight();
    const int32_t height = getLineHeight();
    return Size{width, height};
}

} // namespace Nerova
