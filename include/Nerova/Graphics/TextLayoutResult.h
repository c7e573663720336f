// What a text layout produces: the size of the laid-out text and its glyphs
// in text order. The glyph array is emptied, not freed, by the next layout.
#pragma once

#include <Nerova/Base/Array.h>
#include <Nerova/Graphics/Size.h>
#include <Nerova/Graphics/TextLayoutGlyph.h>

namespace Nerova {

struct TextLayoutResult {
    Size size;
    Array<TextLayoutGlyph> glyphs;
};

} // namespace Nerova
