// The settings of a font as documents hand them to the glyph-cache lookup.
#pragma once

#include <Nerova/Base/String.h>

#include <cstdint>

namespace Nerova {

class Font;
class FreeTypeContext;

struct FontSettings {
    String name;
    int32_t size = 16;
    int32_t edgeSize = 0;
    bool bold = false;
    bool italic = false;
    bool antiAlias = false;

    /// A FreeTypeFont on the context with these settings, count 1 for the
    /// caller.
    Font* createFont(FreeTypeContext* context) const;
};

} // namespace Nerova
